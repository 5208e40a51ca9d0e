#pragma once
// The backups an in-place clean left beside the files, kept so that the user
// can delete them later: they hold every bit of metadata the clean removed.
#include <sys/types.h>

#include <string>
#include <vector>

#include "base/result.hpp"
#include "model/records.hpp"

namespace nimbrel::app {

// A backup as the clean left it: its path and which file it was then, so
// that a later deletion can tell the clean's file from whatever took its name.
struct KeptBackup {
    std::string Path;
    dev_t Device = 0;
    ino_t Inode = 0;
};

// The backups the successful results name that are regular files now.
std::vector<KeptBackup> KeptBackups(const std::vector<model::CleanFileResult>& results);

// Deletes the backup only while its path still names that same regular file:
// a link, a folder or another file put in its place is left alone.
// Fails with "cannot delete backup PATH: REASON".
[[nodiscard]] Status DeleteBackup(const KeptBackup& backup);

}  // namespace nimbrel::app
