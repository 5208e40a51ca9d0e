/*
 * Notes which file each backup is when a batch ends, and checks that identity again before
 * unlinking, so a matching path alone never gets a file deleted.
 */
#include "app/backups.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/paths.hpp"

namespace nimbrel::app {

namespace {

Error refused(const std::string& path, const std::string& why) {
    return MakeError("cannot delete backup " + path + ": " + why);
}

}  // namespace

std::vector<KeptBackup> KeptBackups(const std::vector<model::CleanFileResult>& results) {
    std::vector<KeptBackup> kept;
    for (const auto& result : results) {
        if (!result.Success || result.BackupPath.empty()) continue;
        struct stat st {};
        // lstat does not follow links, so a symbolic link under the backup's name is skipped here,
        // as is a name already gone.
        if (::lstat(result.BackupPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        kept.push_back({result.BackupPath, st.st_dev, st.st_ino});
    }
    return kept;
}

Status DeleteBackup(const KeptBackup& backup) {
    struct stat st {};
    if (::lstat(backup.Path.c_str(), &st) != 0) return SystemError("cannot delete backup", backup.Path, errno);
    if (!S_ISREG(st.st_mode)) return refused(backup.Path, "not a regular file");
    // Both numbers must match because an inode number is unique only within its device: inode 12
    // on another mount is another file.
    if (st.st_dev != backup.Device || st.st_ino != backup.Inode)
        return refused(backup.Path, "not the file the clean made");
    // Should a link take the name after the check, unlink removes the link
    // itself: what it points to is never reached.
    if (::unlink(backup.Path.c_str()) != 0) return SystemError("cannot delete backup", backup.Path, errno);
    return {};
}

}  // namespace nimbrel::app
