/*
 * Boils the results of a batch down to counts, named failures and a copies folder, then words that
 * summary as one line. SummariseBatch comes first, since FinishText works from its summary and the
 * notices alone. Every sentence after the first brings its own leading space, so one that doesn't
 * apply leaves no gap.
 */
#include "app/finish_text.hpp"

#include <unordered_map>

#include "app/counted.hpp"

namespace nimbrel::app {

BatchSummary SummariseBatch(const model::CleanRequest& request, const std::vector<model::CleanFileResult>& results,
                            const std::vector<model::FileEntryPtr>& files) {
    // Each result lands in exactly one group, so Total equals Succeeded + Cancelled +
    // Failures.size().
    BatchSummary summary{.Total = static_cast<int64_t>(results.size())};
    // Looked up by id: a batch of thousands must not walk the queue once per failure.
    std::unordered_map<std::string, const std::string*> names;
    // The map borrows pointers to the names, so the entries must stay alive while it is used. For
    // a repeated id the first entry wins.
    for (const auto& file : files)
        if (file) names.emplace(file->Id, &file->Name);
    for (const auto& result : results) {
        if (result.Success) {
            ++summary.Succeeded;
            // The bool adds 0 or 1: a success without a backup path leaves the count alone.
            summary.Backups += !result.BackupPath.empty();
            continue;
        }
        // Tested after Success, so a result with both flags set counts as cleaned.
        if (result.Cancelled) {
            ++summary.Cancelled;
            continue;
        }
        const auto named = names.find(result.FileId);
        summary.Failures.push_back({result.FileId, named != names.end() ? *named->second : result.FileId,
                                    result.Error.empty() ? "Cleaning failed" : result.Error});
    }
    if (!request.ReplaceOriginal && summary.Succeeded > 0) summary.CopiesFolder = request.OutputFolder;
    return summary;
}

// Backups hold every bit of metadata the clean removed: the finish line says
// where they are, so that nobody shares a folder unaware of them.
std::string BackupsSentence(int64_t backups) {
    if (backups == 0) return "";
    if (backups == 1) return " 1 backup with the original metadata is beside the file, named NAME.bak.EXT.";
    return " " + GroupedNumber(backups) +
           " backups with the original metadata are beside the files, named NAME.bak.EXT.";
}

// With Total 5, Succeeded 3, one failure and Cancelled 1: "Cleaned 3 of 5 files. 1 failed. 1 was
// not cleaned (cancelled)."
std::string FinishText(const BatchSummary& summary, const std::vector<std::string>& notices) {
    std::string text =
        "Cleaned " + GroupedNumber(summary.Succeeded) + " of " + Counted(summary.Total, "file", "files") + ".";
    if (!summary.Failures.empty())
        text += " " + GroupedNumber(static_cast<int64_t>(summary.Failures.size())) + " failed.";
    if (summary.Cancelled > 0)
        text += " " + GroupedNumber(summary.Cancelled) + (summary.Cancelled == 1 ? " was" : " were") +
                " not cleaned (cancelled).";
    if (!summary.CopiesFolder.empty()) text += " Cleaned copies are in " + summary.CopiesFolder + ".";
    text += BackupsSentence(summary.Backups);
    for (const auto& notice : notices)
        if (!notice.empty()) text += " " + notice;
    return text;
}

}  // namespace nimbrel::app
