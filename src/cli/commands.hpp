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
    app::FileList Files;
    bool FolderUnread = false;  // some folder could not be read: the command fails
};

// Queues the paths as a drop does, with a spinner on a terminal. On failure
// (ExifTool missing) the service's message has been printed on standard error,
// as has every folder that could not be read.
Result<Queued> QueuePaths(app::App& app, ServiceEvents& events, const std::vector<std::string>& paths);

}  // namespace nimbrel::cli
