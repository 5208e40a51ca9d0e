#include "cli/summary.hpp"

#include "cli/terminal_text.hpp"

namespace nimbrel::cli {

namespace {

// ExifTool's messages can span lines: continuation lines are indented so that
// only a file's own line starts at the margin, and no name can fake one.
constexpr const char* kContinued = "    ";

}  // namespace

std::string FinishLine(const app::BatchSummary& summary) {
    std::string line = "Cleaned " + std::to_string(summary.Succeeded) + " of " + std::to_string(summary.Total) +
                       (summary.Total == 1 ? " file" : " files");
    const auto failed = static_cast<int64_t>(summary.Failures.size());
    if (failed > 0) line += "; " + std::to_string(failed) + " failed";
    line += "." + app::BackupsSentence(summary.Backups);
    for (const auto& failure : summary.Failures)
        line += "\n" + OneLine(failure.Name) + ": " + EscapedLines(failure.Error, kContinued);
    return line;
}

std::string DescribeCleanResult(const model::CleanFileResult& result, const std::string& name, bool inPlace) {
    if (!result.Success)
        return OneLine(name) +
               ": failed: " + EscapedLines(result.Error.empty() ? "Cleaning failed" : result.Error, kContinued);
    std::string line = OneLine(name) + ": cleaned, " + std::to_string(result.BeforeCount) + " -> " +
                       std::to_string(result.AfterCount) + " entries";
    if (!result.BackupPath.empty())
        line += ", in place (backup " + OneLine(result.BackupPath) + ")";
    else if (inPlace)
        line += ", in place";
    else if (!result.OutputPath.empty())
        line += ", written to " + OneLine(result.OutputPath);
    return line;
}

}  // namespace nimbrel::cli
