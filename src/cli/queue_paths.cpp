#include <cstdio>

#include "cli/commands.hpp"
#include "cli/progress.hpp"
#include "cli/service_events.hpp"
#include "cli/terminal_text.hpp"

namespace nimbrel::cli {

Result<Queued> QueuePaths(app::App& app, ServiceEvents& events, const std::vector<std::string>& paths) {
    Result<app::FileList> added = app::FileList{};
    app::FolderErrors folderErrors;
    {
        Spinner spinner(ProgressWanted(), "Inspecting " + std::to_string(paths.size()) + " path(s)...");
        events.OnAddProgress([&spinner](int64_t done, int64_t total) {
            spinner.SetText("Inspecting " + std::to_string(done) + " of " + std::to_string(total) + " files...");
        });
        added = app.AddPaths(paths, &folderErrors);
        events.OnAddProgress(nullptr);
    }
    for (const auto& message : folderErrors) std::fprintf(stderr, "%s\n", OneLine(message).c_str());
    if (!added) {
        std::fprintf(stderr, "%s\n", OneLine(added.message()).c_str());
        return added.error();
    }
    return Queued{std::move(*added), !folderErrors.empty()};
}

}  // namespace nimbrel::cli
