#pragma once
// Turning added paths into the files to queue.
#include <string>
#include <vector>

namespace nimbrel::app {

// The reason a walk gives for a link it lists but does not let a clean follow.
inline constexpr const char* kOutsideLink = "a link to a file outside the folder";

struct Candidate {
    std::string Path;
    // Set for a file a clean must leave alone: the row is for inspection only.
    std::string InspectOnlyReason;

    bool operator==(const Candidate&) const = default;
};

struct Gathered {
    std::vector<Candidate> Candidates;
    // One "cannot read folder PATH: REASON" per folder whose entries could
    // not all be listed or examined; what could be read is still gathered.
    std::vector<std::string> FolderErrors;
};

// For each path in order: a folder is walked depth first, entries in ascending
// byte order of their names, links to folders not followed, keeping supported
// files but not Nimbrel's own backups and temporaries; any other existing path
// is kept as it is, whatever its name; a path that cannot be examined is
// skipped. A link found by a walk whose file lies outside the folder named is
// kept with the reason kOutsideLink; one named directly is the user's choice.
Gathered GatherCandidates(const std::vector<std::string>& paths);

// The text two paths of one file have in common when they are written alike
// but for "." and ".." elements, repeated separators or the folder they are
// relative to: the absolute path, cleaned. Links are not followed, so two
// links to one file stay two paths.
std::string ListedPath(const std::string& path);

}  // namespace nimbrel::app
