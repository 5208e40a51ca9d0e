#include "cli/summary.hpp"

#include "cli/terminal_text.hpp"

namespace nimbrel::cli {

namespace {

// ExifTool's messages can span lines: continuation lines are indented so that
// only a file's own line starts at the margin, and no name can fake one.
constexpr const char* kContinued = "    ";

// Backups hold every bit of metadata the clean removed: the finish line says
// where they are, so that nobody shares a folder unaware of them.
std::string backupsSentence(int64_t backups) {
    if (backups == 0) return "";
    if (backups == 1) return " 1 backup with the original metadata is beside the file, named NAME.bak.EXT.";
    return " " + std::to_string(backups) +
           " backups with the original metadata are beside the files, named NAME.bak.EXT.";
}

}  // namespace

std::string SummariseCleanResults(const std::vector<model::CleanFileResult>& results,
                                  const std::vector<model::FileEntryPtr>& files) {
    const auto count = static_cast<int64_t>(results.size());
    int64_t ok = 0;
    int64_t backups = 0;
    std::string failures;
    for (const auto& result : results) {
        if (result.Success) {
            ++ok;
            backups += !result.BackupPath.empty();
            continue;
        }
        std::string name = result.FileID;
        for (const auto& file : files)
            if (file && file->ID == result.FileID) {
                name = file->Name;
                break;
            }
        if (!failures.empty()) failures += " | ";
        failures +=
            OneLine(name) + ": " + EscapedLines(result.Error.empty() ? "Cleaning failed" : result.Error, kContinued);
    }
    std::string message = "Cleaning finished: " + std::to_string(ok) + "/" + std::to_string(count) +
                          " file(s) succeeded." + backupsSentence(backups);
    return message + " " + (failures.empty() ? std::string("Inspector and reports show the cleaned files.") : failures);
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
