#pragma once
// Free names for cleaned copies and backups; a counter resolves collisions.
#include <string>

namespace nimbrel::cleaner {

std::string OutputPath(const std::string& source, const std::string& folder, const std::string& suffix);
std::string BackupPath(const std::string& source);

namespace detail {
// The n-th candidate of each (n = 1 is the name without a counter), for
// taking a name that another program may take first.
std::string OutputName(const std::string& source, const std::string& folder, const std::string& suffix, int n);
std::string BackupName(const std::string& source, int n);
// Whether anything, a folder included, has the name; a failed query counts as free.
bool PathExists(const std::string& path);
}  // namespace detail

}  // namespace nimbrel::cleaner
