#include "cli/summary.hpp"

#include "app/counted.hpp"
#include "cli/terminal_text.hpp"

namespace nimbrel::cli {

namespace {

// ExifTool's messages can span lines: continuation lines are indented so that
// only a file's own line starts at the margin, and no name can fake one.
constexpr const char* kContinued = "    ";

}  // namespace

// The notices were said on standard error as they came.
std::string FinishLine(const app::BatchSummary& summary) { return OneLine(app::FinishText(summary, {})); }

std::string DescribeCleanResult(const model::CleanFileResult& result, const std::string& name, bool inPlace) {
    if (!result.Success)
        return OneLine(name) +
               ": failed: " + EscapedLines(result.Error.empty() ? "Cleaning failed" : result.Error, kContinued);
    std::string line = OneLine(name) + ": cleaned, " + app::GroupedNumber(result.BeforeCount) + " -> " +
                       app::Counted(result.AfterCount, "entry", "entries");
    if (!result.BackupPath.empty())
        line += ", in place (backup " + OneLine(result.BackupPath) + ")";
    else if (inPlace)
        line += ", in place";
    else if (!result.OutputPath.empty())
        line += ", written to " + OneLine(result.OutputPath);
    return line;
}

}  // namespace nimbrel::cli
