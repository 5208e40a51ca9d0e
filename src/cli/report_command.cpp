/*
 * Queues the named paths, has the app write the chosen report and prints the report's path on
 * standard output.
 */
#include <cstdio>

#include "cli/commands.hpp"
#include "cli/messages.hpp"
#include "cli/terminal_text.hpp"

namespace nimbrel::cli {

int RunReport(app::App& app, ServiceEvents& events, const std::vector<std::string>& paths,
              const ReportOptions& options) {
    const auto queued = QueuePaths(app, events, paths);
    if (!queued) return kExitUsage;
    // Returns before writing, so no report is made when no path could be read.
    if (queued->NoneReadable) return kExitFailed;
    const Status written = options.Csv ? app.WriteMetadataCsv(options.File) : app.WritePrivacyReportJson(options.File);
    if (!written) {
        PrintMessage("Could not write the report: " + written.message());
        return kExitFailed;
    }
    std::printf("%s\n", OneLine(options.File).c_str());
    // The report exists by now, but a path left out still gives status 1.
    return queued->Unread ? kExitFailed : kExitOk;
}

}  // namespace nimbrel::cli
