#pragma once
// The commands, each driving the service as the window does. Every one
// returns the process's exit status.
#include <functional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "cli/options.hpp"
#include "cli/service_events.hpp"

namespace nimbrel::cli {

int RunVersion(app::App& app);
int RunInspect(app::App& app, ServiceEvents& events, const std::vector<std::string>& paths,
               const InspectOptions& options);
// `cancelAll` cancels the context the service was started with.
int RunClean(app::App& app, ServiceEvents& events, const std::vector<std::string>& paths, const CleanOptions& options,
             const std::function<void()>& cancelAll);
// The request a clean of the queued `ids` sends, as the window would.
model::CleanRequest CleanRequestFor(const std::vector<std::string>& ids, const CleanOptions& options);

int RunReport(app::App& app, ServiceEvents& events, const std::vector<std::string>& paths,
              const ReportOptions& options);

struct Queued {
    std::vector<model::FileEntryPtr> Files;
    bool Unread = false;  // some path or folder could not be read: the command fails
    // No path named could be read: the command does nothing more, so that no
    // empty report or batch passes for the one asked for.
    bool NoneReadable = false;
};

// Queues the paths as a drop does, with a spinner on a terminal. Every path
// that cannot be read ("nimbrel-cli: Cannot read PATH: REASON.") and every
// folder that could not be read has been named on standard error; the rest
// is queued. On failure (ExifTool missing) the service's message has been
// printed there too.
Result<Queued> QueuePaths(app::App& app, ServiceEvents& events, const std::vector<std::string>& paths);

}  // namespace nimbrel::cli
