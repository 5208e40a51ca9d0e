#pragma once
// The texts a finished batch is reported with, the same as the window's.
#include <string>
#include <vector>

#include "model/records.hpp"

namespace nimbrel::cli {

// The finish message: "Cleaning finished: N/M file(s) succeeded.", the
// backups left beside the files when there are any, and either
// the pointer to the inspector and reports or every failure as "NAME: ERROR",
// joined by " | ". Names come from `files` (the queue after the batch), the
// identifier standing in for a file no longer queued. Names and messages are
// escaped for the terminal; a message's further lines are indented.
std::string SummariseCleanResults(const std::vector<model::CleanFileResult>& results,
                                  const std::vector<model::FileEntryPtr>& files);

// One line for one result: what was written (a file cleaned `inPlace` whose
// backup was deleted names none) and the entries before and after, or why the
// file was not cleaned (its further lines indented). Names, paths and
// messages are escaped for the terminal.
std::string DescribeCleanResult(const model::CleanFileResult& result, const std::string& name, bool inPlace = false);

}  // namespace nimbrel::cli
