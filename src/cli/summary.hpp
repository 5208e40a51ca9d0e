#pragma once
// The texts a finished batch is reported with on a terminal.
#include <string>
#include <vector>

#include "app/finish_text.hpp"
#include "model/records.hpp"

namespace nimbrel::cli {

// "Cleaned S of T files; F failed." (", F failed" only when some did), the
// backups left beside the files when there are any, then each failure on a
// line of its own as "NAME: ERROR". Names and messages are escaped for the
// terminal; a message's further lines are indented.
std::string FinishLine(const app::BatchSummary& summary);

// One line for one result: what was written (a file cleaned `inPlace` whose
// backup was deleted names none) and the entries before and after, or why the
// file was not cleaned (its further lines indented). Names, paths and
// messages are escaped for the terminal.
std::string DescribeCleanResult(const model::CleanFileResult& result, const std::string& name, bool inPlace = false);

}  // namespace nimbrel::cli
