#include "cleaner/placement.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/new_file.hpp"
#include "base/paths.hpp"
#include "cleaner/filename.hpp"

namespace nimbrel::cleaner::detail {

namespace {

// Short names: beside a source name of 250 bytes they must still fit.
constexpr const char* kWriteFolderPrefix = ".nbw-";
constexpr const char* kBackupTempPrefix = ".nbb-";
constexpr const char* kBackupTempSuffix = ".tmp";

// Deletes a temporary on every way out but the one that keeps it.
struct RemoveUnlessKept {
    std::string path;
    bool keep = false;
    ~RemoveUnlessKept() {
        if (!keep) ::unlink(path.c_str());
    }
};

}  // namespace

Result<WriteTemporary> WriteTemporary::Create(const std::string& folder) {
    auto made = CreatePrivateFolder(folder, kWriteFolderPrefix);
    if (!made)
        return MakeError("mkdir " + JoinPath(folder, std::string(kWriteFolderPrefix) + "XXXXXX") + ": " +
                         made.message());
    return WriteTemporary(std::move(made.value()));
}

std::string WriteTemporary::path() const { return JoinPath(folder_, "w.tmp"); }

WriteTemporary::~WriteTemporary() {
    if (folder_.empty()) return;
    ::unlink(path().c_str());
    ::rmdir(folder_.c_str());
}

Result<std::string> MoveToFreeName(const std::string& temp, const std::function<std::string(int n)>& candidate) {
    for (int n = 1;; ++n) {
        const std::string name = candidate(n);
        const int err = RenameNoReplace(temp, name);
        if (err == 0) return name;
        if (err != EEXIST) return MakeError("rename " + temp + " " + name + ": " + std::strerror(err));
    }
}

Result<std::string> MakeBackup(int source, const struct stat& st, const std::string& path) {
    const std::string folder = ParentFolder(BackupName(path, 1));
    auto temp = CreateUniqueFile(folder, kBackupTempPrefix, kBackupTempSuffix);
    if (!temp)
        return MakeError("open " + JoinPath(folder, std::string(kBackupTempPrefix) + "XXXXXX" + kBackupTempSuffix) +
                         ": " + temp.message());
    RemoveUnlessKept guard{temp->Path};
    if (Status copied = CopyAll(source, temp->Fd.get(), path, temp->Path); !copied) return copied.error();
    // Never readable by more people than the file it copies.
    if (::fchmod(temp->Fd.get(), st.st_mode & 0777) != 0) return SystemError("chmod", temp->Path, errno);
    if (::fsync(temp->Fd.get()) != 0) return SystemError("sync", temp->Path, errno);
    if (temp->Fd.close() != 0) return SystemError("close", temp->Path, errno);
    auto backup = MoveToFreeName(temp->Path, [&](int n) { return BackupName(path, n); });
    if (!backup) return backup;
    guard.keep = true;
    // The backup's name must outlast a crash too, before the file changes.
    if (FileDescriptor folder(::open(ParentFolder(*backup).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        folder.valid())
        (void)::fsync(folder.get());
    return backup;
}

Status WriteBack(const std::string& cleaned, const std::string& target, const struct stat& st) {
    FileDescriptor in(::open(cleaned.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat written {};
    if (!in.valid() || ::fstat(in.get(), &written) != 0) return SystemError("open", cleaned, errno);
    FileDescriptor out(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat now {};
    if (!out.valid() || ::fstat(out.get(), &now) != 0) return SystemError("open", target, errno);
    if (now.st_dev != st.st_dev || now.st_ino != st.st_ino)
        return MakeError("open " + target + ": the file was replaced while it was being cleaned");
    // Reserve the space first, so that a full disk stops us before the file
    // has been touched (file systems that cannot reserve just go on).
    if (written.st_size > now.st_size && ::fallocate(out.get(), FALLOC_FL_KEEP_SIZE, 0, written.st_size) != 0 &&
        errno == ENOSPC)
        return SystemError("write", target, ENOSPC);
    if (Status copied = CopyAll(in.get(), out.get(), cleaned, target); !copied) return copied;
    if (::ftruncate(out.get(), written.st_size) != 0) return SystemError("truncate", target, errno);
    if (out.close() != 0) return SystemError("close", target, errno);
    return {};
}

}  // namespace nimbrel::cleaner::detail
