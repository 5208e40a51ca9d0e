#pragma once
// The texts a finished batch is reported with on a terminal.
#include <string>
#include <vector>

#include "app/finish_text.hpp"
#include "model/records.hpp"

namespace nimbrel::cli {

// The window's finish line for the batch, on one line: "Cleaned S of T
// files.", then " F failed." and " C were not cleaned (cancelled)." when
// there are any, where the copies are and the backups left beside the files.
// No file is named: each failed file has its own result line. Escaped for
// the terminal (the copies' folder is the user's).
std::string FinishLine(const app::BatchSummary& summary);

// One line for one result: what was written (a file cleaned `inPlace` whose
// backup was deleted names none) and the entries before and after, or why the
// file was not cleaned (its further lines indented). Names, paths and
// messages are escaped for the terminal.
std::string DescribeCleanResult(const model::CleanFileResult& result, const std::string& name, bool inPlace = false);

}  // namespace nimbrel::cli
