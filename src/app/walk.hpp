#pragma once
// Turning added paths into the files to queue.
#include <string>
#include <vector>

namespace nimbrel::app {

// For each path in order: a folder is walked depth first, entries in ascending
// byte order of their names, links to folders not followed, unreadable entries
// skipped, keeping supported files; any other existing path is kept as it is;
// a path that cannot be examined is skipped.
std::vector<std::string> gatherCandidates(const std::vector<std::string>& paths);

}  // namespace nimbrel::app
