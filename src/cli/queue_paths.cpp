#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/commands.hpp"
#include "cli/progress.hpp"
#include "cli/service_events.hpp"
#include "cli/terminal_text.hpp"

namespace nimbrel::cli {

namespace {

// The paths that can be examined. The others are named on standard error: a
// mistyped name must not stop the rest, nor pass unnoticed.
std::vector<std::string> readablePaths(const std::vector<std::string>& paths) {
    std::vector<std::string> readable;
    for (const auto& path : paths) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0)
            readable.push_back(path);
        else
            std::fprintf(stderr, "nimbrel-cli: cannot read %s: %s\n", OneLine(path).c_str(), std::strerror(errno));
    }
    return readable;
}

}  // namespace

Result<Queued> QueuePaths(app::App& app, ServiceEvents& events, const std::vector<std::string>& named) {
    const std::vector<std::string> paths = readablePaths(named);
    Result<app::Added> added = app::Added{};
    {
        Spinner spinner(ProgressWanted(), "Inspecting " + std::to_string(paths.size()) + " path(s)...");
        events.OnAddProgress([&spinner](int64_t done, int64_t total) {
            spinner.SetText("Inspecting " + std::to_string(done) + " of " + std::to_string(total) + " files...");
        });
        added = app.AddPaths(paths);
        events.OnAddProgress(nullptr);
    }
    if (!added) {
        std::fprintf(stderr, "%s\n", OneLine(added.message()).c_str());
        return added.error();
    }
    for (const auto& message : added->FolderErrors) std::fprintf(stderr, "%s\n", OneLine(message).c_str());
    return Queued{std::move(added->Files), !added->FolderErrors.empty() || paths.size() < named.size(), paths.empty()};
}

}  // namespace nimbrel::cli
