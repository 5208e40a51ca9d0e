#pragma once
// Free names for cleaned copies and backups; a counter resolves collisions.
#include <string>

namespace nimbrel::cleaner {

std::string OutputPath(const std::string& source, const std::string& folder, const std::string& suffix);
std::string BackupPath(const std::string& source);
bool pathExists(const std::string& path);

}  // namespace nimbrel::cleaner
