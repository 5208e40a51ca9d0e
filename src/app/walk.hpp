#pragma once
// Turning added paths into the files to queue.
#include <string>
#include <vector>

namespace nimbrel::app {

struct Gathered {
    std::vector<std::string> Candidates;
    // One "cannot read folder PATH: REASON" per folder whose entries could
    // not all be listed or examined; what could be read is still gathered.
    std::vector<std::string> FolderErrors;
};

// For each path in order: a folder is walked depth first, entries in ascending
// byte order of their names, links to folders not followed, keeping supported
// files but not Nimbrel's own backups and temporaries; any other existing path
// is kept as it is, whatever its name; a path that cannot be examined is
// skipped.
Gathered gatherCandidates(const std::vector<std::string>& paths);

}  // namespace nimbrel::app
