#include <cstdio>

#include "cli/commands.hpp"
#include "cli/progress.hpp"
#include "cli/terminal_text.hpp"

namespace nimbrel::cli {

Result<app::FileList> QueuePaths(app::App& app, const std::vector<std::string>& paths) {
    Result<app::FileList> added = app::FileList{};
    {
        Spinner spinner(ProgressWanted(), "Inspecting " + std::to_string(paths.size()) + " path(s)...");
        added = app.AddPaths(paths);
    }
    if (!added) std::fprintf(stderr, "%s\n", OneLine(added.message()).c_str());
    return added;
}

}  // namespace nimbrel::cli
