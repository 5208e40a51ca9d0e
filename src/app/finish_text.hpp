#pragma once
// What a finished batch adds up to, and the line the window ends it with.
// The command line ends with the same line (cli/summary.hpp).
#include <cstdint>
#include <string>
#include <vector>

#include "model/records.hpp"

namespace nimbrel::app {

struct FailedFile {
    std::string Id;
    std::string Name;
    // The result's message, or "Cleaning failed" when it gave none.
    std::string Error;
};

struct BatchSummary {
    int64_t Total = 0;
    int64_t Succeeded = 0;
    // Files the batch's cancel stopped before anything of their clean was
    // kept: not cleaned, yet no failure of theirs.
    int64_t Cancelled = 0;
    // The backups left beside files cleaned in place: one for each success
    // that names one (a failed file is left as it was, without one).
    int64_t Backups = 0;
    // The folder that received cleaned copies, when the batch wrote any
    // (outside replace mode, at least one success); empty otherwise.
    std::string CopiesFolder;
    // The files that failed, in request order; cancelled files are not among them.
    std::vector<FailedFile> Failures;
};

// Names come from `files` (the queue after the batch), the identifier
// standing in for a file no longer queued.
BatchSummary SummariseBatch(const model::CleanRequest& request, const std::vector<model::CleanFileResult>& results,
                            const std::vector<model::FileEntryPtr>& files);

// " 1 backup with the original metadata is beside the file, named
// NAME.bak.EXT." (or the plural), with its leading space; empty for none.
std::string BackupsSentence(int64_t backups);

// The line a batch ends with, the same short sentences whatever its size:
// "Cleaned S of T files.", " F failed.", " C were not cleaned (cancelled).",
// where the copies are, the backups sentence, then each of the batch's
// notices. Failed files are named elsewhere (the window's Details, the
// command line's own lines): a batch of thousands must not make one line of them.
std::string FinishText(const BatchSummary& summary, const std::vector<std::string>& notices);

}  // namespace nimbrel::app
