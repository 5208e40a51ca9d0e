/*
 * Turns the paths named on the command line into queued files. Those that stat fails on are
 * reported and left out, the rest go to the app in one call while a spinner shows the count, and
 * folder errors are printed once the spinner is gone. The result also tells the command whether
 * anything was left out and whether no path was usable.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "app/counted.hpp"
#include "cli/commands.hpp"
#include "cli/messages.hpp"
#include "cli/progress.hpp"
#include "cli/service_events.hpp"

namespace nimbrel::cli {

namespace {

// The paths that can be examined. The others are named on standard error: a
// mistyped name must not stop the rest, nor pass unnoticed.
std::vector<std::string> readablePaths(const std::vector<std::string>& paths) {
    std::vector<std::string> readable;
    for (const auto& path : paths) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            readable.push_back(path);
        } else {
            // Saved at once, because building the message can change errno.
            const int err = errno;
            PrintMessage("Cannot read " + path + ": " + std::strerror(err) + ".");
        }
    }
    return readable;
}

}  // namespace

Result<Queued> QueuePaths(app::App& app, ServiceEvents& events, const std::vector<std::string>& named) {
    const std::vector<std::string> paths = readablePaths(named);
    Result<app::Added> added = app::Added{};
    {
        Spinner spinner(ProgressWanted(),
                        "Reading " + app::Counted(static_cast<int64_t>(paths.size()), "path", "paths") + "...");
        events.OnAddProgress([&spinner](int64_t done, int64_t total) {
            spinner.SetText("Reading " + app::GroupedNumber(done) + " of " + app::Counted(total, "file", "files") +
                            "...");
        });
        added = app.AddPaths(paths);
        // The listener refers to the spinner, which ends with this block, so it is removed first.
        events.OnAddProgress(nullptr);
    }
    if (!added) {
        PrintMessage(added.message());
        return added.error();
    }
    for (const auto& message : added->FolderErrors) PrintMessage(message);
    // Three paths named and two readable marks the result as incomplete even when no folder
    // failed.
    return Queued{std::move(added->Files), !added->FolderErrors.empty() || paths.size() < named.size(), paths.empty()};
}

}  // namespace nimbrel::cli
