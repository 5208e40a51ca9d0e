#include <cstdio>

#include "cli/commands.hpp"
#include "cli/terminal_text.hpp"

namespace nimbrel::cli {

int RunReport(app::App& app, TerminalShell& shell, const std::vector<std::string>& paths,
              const ReportOptions& options) {
    const auto queued = QueuePaths(app, shell, paths);
    if (!queued) return kExitUsage;
    shell.SetSavePath(options.File);
    const auto written = options.Csv ? app.ExportMetadataCSV() : app.ExportPrivacyReportJSON();
    if (!written) {
        std::fprintf(stderr, "Could not write the report: %s\n", OneLine(written.message()).c_str());
        return kExitFailed;
    }
    std::printf("%s\n", OneLine(*written).c_str());
    return queued->FolderUnread ? kExitFailed : kExitOk;
}

}  // namespace nimbrel::cli
