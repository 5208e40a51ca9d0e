#include "cleaner/placement.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/paths.hpp"

namespace nimbrel::cleaner::detail {

namespace {

// Short names: beside a source name of 250 bytes they must still fit.
constexpr const char* kWorkspacePrefix = ".nbw-";
constexpr const char* kBackupTempPrefix = ".nbb-";
constexpr const char* kBackupTempSuffix = ".tmp";
constexpr size_t kRandomPartLength = 6;
// Said when a name no longer leads to the file that was opened under it.
constexpr const char* kReplacedMeanwhile = "the file was replaced while it was being cleaned";

// Deletes a file in a folder on every way out but the one that keeps it.
struct RemoveUnlessKept {
    int Folder;
    std::string Name;
    bool Keep = false;
    ~RemoveUnlessKept() {
        if (!Keep) ::unlinkat(Folder, Name.c_str(), 0);
    }
};

bool unsupported(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP; }

// "PREFIX" and six letters or digits, then `suffix`: the names this file makes.
bool isTemporaryName(const std::string& name, const std::string& prefix, const std::string& suffix) {
    if (name.size() != prefix.size() + kRandomPartLength + suffix.size()) return false;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    for (size_t i = prefix.size(); i < prefix.size() + kRandomPartLength; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// The names in an open folder, "." and ".." left out.
std::vector<std::string> namesIn(int folder) {
    std::vector<std::string> names;
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return names;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Removes every file in the folder `name` of `parent`, then the folder: a
// workspace only ever holds files.
void removeFolderOfFiles(int parent, const std::string& name, int folder) {
    for (const auto& entry : namesIn(folder)) ::unlinkat(folder, entry.c_str(), 0);
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// Owner, permission bits and extended attributes of `from` onto `to`; a
// failure when any of them cannot be given, so that the caller writes through
// the source instead and loses none.
Status takeAttributes(int from, const std::string& fromPath, const struct stat& st, int to, const std::string& toPath) {
    if (::fchown(to, st.st_uid, st.st_gid) != 0) return SystemError("chown", toPath, errno);
    if (::fchmod(to, st.st_mode & 07777) != 0) return SystemError("chmod", toPath, errno);
    const ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? Status{} : SystemError("listxattr", fromPath, errno);
    std::string names(static_cast<size_t>(size), '\0');
    const ssize_t got = ::flistxattr(from, names.data(), names.size());
    if (got < 0) return SystemError("listxattr", fromPath, errno);
    names.resize(static_cast<size_t>(got));
    for (size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        const ssize_t length = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (length < 0) return SystemError("getxattr", fromPath, errno);
        std::string value(static_cast<size_t>(length), '\0');
        const ssize_t read = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (read < 0) return SystemError("getxattr", fromPath, errno);
        if (::fsetxattr(to, name.c_str(), value.data(), static_cast<size_t>(read), 0) != 0)
            return SystemError("setxattr", toPath, errno);
    }
    return {};
}

// Writes all of `in` over the open file `out` from its start and cuts it to
// that length.
Status writeOver(int in, const std::string& inPath, int out, const std::string& outPath) {
    struct stat written {};
    struct stat now {};
    if (::fstat(in, &written) != 0) return SystemError("open", inPath, errno);
    if (::fstat(out, &now) != 0) return SystemError("open", outPath, errno);
    // Reserve the space first, so that a full disk stops us before the file
    // has been touched (file systems that cannot reserve just go on).
    if (written.st_size > now.st_size && ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, written.st_size) != 0 &&
        errno == ENOSPC)
        return SystemError("write", outPath, ENOSPC);
    if (::lseek(in, 0, SEEK_SET) != 0 || ::lseek(out, 0, SEEK_SET) != 0) return SystemError("seek", outPath, errno);
    // Half a file written over the source is worse than a late cancel: never stopped.
    if (Status copied = CopyAll(Context::Background(), in, out, inPath, outPath); !copied) return copied;
    if (::ftruncate(out, written.st_size) != 0) return SystemError("truncate", outPath, errno);
    if (::fsync(out) != 0) return SystemError("sync", outPath, errno);
    return {};
}

// The source opened again for writing, through its descriptor: the same
// file, whatever its name leads to now.
Result<FileDescriptor> reopenForWriting(const OpenSource& source) {
    const std::string self = "/proc/self/fd/" + std::to_string(source.Fd.get());
    FileDescriptor out(::open(self.c_str(), O_WRONLY | O_CLOEXEC));
    struct stat now {};
    if (!out.valid() || ::fstat(out.get(), &now) != 0) return SystemError("open", source.Path, errno);
    if (IdentityOf(now) != IdentityOf(source.Status))
        return MakeError(ErrorKind::Replaced, source.Path + ": " + kReplacedMeanwhile);
    return out;
}

Status writeThrough(const OpenSource& source, const Workspace& workspace, const std::string& name) {
    FileDescriptor in(::openat(workspace.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.valid()) return SystemError("open", workspace.PathOf(name), errno);
    auto out = reopenForWriting(source);
    if (!out) return out.error();
    if (Status written = writeOver(in.get(), workspace.PathOf(name), out->get(), source.Path); !written) return written;
    if (out->Close() != 0) return SystemError("close", source.Path, errno);
    return {};
}

// Whether the source's name still leads to the file that was opened.
Status stillTheSource(const OpenSource& source) {
    struct stat now {};
    if (::fstatat(source.Folder.Fd.get(), source.Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return SystemError("open", source.Path, errno);
    if (IdentityOf(now) != IdentityOf(source.Status))
        return MakeError(ErrorKind::Replaced, source.Path + ": " + kReplacedMeanwhile);
    return {};
}

}  // namespace

FileIdentity IdentityOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

Result<OpenFolder> OpenFolderOnce(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return SystemError("open", path, errno);
    FileDescriptor fd(::open(resolved.get(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return SystemError("open", path, errno);
    return OpenFolder{std::move(fd), path};
}

Result<OpenSource> OpenSourceOnce(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return SystemError("open", path, errno);
    const std::string real = resolved.get();
    auto folder = OpenFolderOnce(ParentFolder(real));
    if (!folder) return folder.error();
    OpenSource source{std::move(*folder), BaseName(real), real, {}, {}};
    source.Fd = FileDescriptor(
        ::openat(source.Folder.Fd.get(), source.Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!source.Fd.valid() || ::fstat(source.Fd.get(), &source.Status) != 0) return SystemError("open", real, errno);
    return source;
}

Result<Workspace> Workspace::Create(int folder, const std::string& folderPath) {
    auto made = CreatePrivateFolderAt(folder, kWorkspacePrefix);
    if (!made)
        return MakeError(made.Kind(), "mkdir " + JoinPath(folderPath, std::string(kWorkspacePrefix) + "XXXXXX") + ": " +
                                          made.message());
    FileDescriptor fd(::openat(folder, made->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::unlinkat(folder, made->c_str(), AT_REMOVEDIR);
        return SystemError("open", JoinPath(folderPath, *made), err);
    }
    return Workspace(folder, std::move(*made), std::move(fd));
}

Workspace::~Workspace() {
    if (name_.empty() || !fd_.valid()) return;
    removeFolderOfFiles(parent_, name_, fd_.get());
}

std::string Workspace::PathOf(const std::string& name) const {
    // Another process reaches the folder through this process's descriptor.
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd_.get()) + "/" + name;
}

Status CopyInto(const Context& ctx, int from, const std::string& fromPath, const Workspace& workspace,
                const std::string& name) {
    FileDescriptor to(
        ::openat(workspace.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!to.valid()) return SystemError("open", workspace.PathOf(name), errno);
    if (::lseek(from, 0, SEEK_SET) != 0) return SystemError("read", fromPath, errno);
    if (Status copied = CopyAll(ctx, from, to.get(), fromPath, workspace.PathOf(name)); !copied) return copied;
    if (to.Close() != 0) return SystemError("close", workspace.PathOf(name), errno);
    return {};
}

Result<std::string> MoveToFreeName(const Workspace& workspace, const std::string& name, const OpenFolder& folder,
                                   const std::function<std::string(int n)>& candidate) {
    for (int n = 1;; ++n) {
        const std::string target = candidate(n);
        const int err = RenameNoReplaceAt(workspace.fd(), name, folder.Fd.get(), target);
        if (err == 0) return target;
        if (err != EEXIST) return SystemError("rename", JoinPath(folder.Path, target), err);
    }
}

Result<Backup> MakeBackup(const Context& ctx, const OpenSource& source,
                          const std::function<std::string(int n)>& candidate) {
    const int folder = source.Folder.Fd.get();
    auto temp = CreateUniqueFileAt(folder, kBackupTempPrefix, kBackupTempSuffix);
    if (!temp)
        return MakeError(
            temp.Kind(),
            "open " + JoinPath(source.Folder.Path, std::string(kBackupTempPrefix) + "XXXXXX" + kBackupTempSuffix) +
                ": " + temp.message());
    RemoveUnlessKept guard{folder, temp->Path};
    const std::string tempPath = JoinPath(source.Folder.Path, temp->Path);
    // Held until the backup has its name: a later run leaves it alone meanwhile.
    if (::flock(temp->Fd.get(), LOCK_EX | LOCK_NB) != 0) return SystemError("lock", tempPath, errno);
    if (::lseek(source.Fd.get(), 0, SEEK_SET) != 0) return SystemError("read", source.Path, errno);
    if (Status copied = CopyAll(ctx, source.Fd.get(), temp->Fd.get(), source.Path, tempPath); !copied)
        return copied.error();
    // Never readable by more people than the file it copies.
    if (::fchmod(temp->Fd.get(), source.Status.st_mode & 0777) != 0) return SystemError("chmod", tempPath, errno);
    if (::fsync(temp->Fd.get()) != 0) return SystemError("sync", tempPath, errno);
    struct stat made {};
    if (::fstat(temp->Fd.get(), &made) != 0) return SystemError("open", tempPath, errno);
    for (int n = 1;; ++n) {
        const std::string name = candidate(n);
        const int err = RenameNoReplaceAt(folder, temp->Path, folder, name);
        if (err == EEXIST) continue;
        if (err != 0) return SystemError("rename", JoinPath(source.Folder.Path, name), err);
        guard.Keep = true;
        // The backup's name must outlast a crash too, before the file changes.
        (void)::fsync(folder);
        struct stat named {};
        // A copy made by the slow fallback is another file: take its identity.
        if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) named = made;
        return Backup{name, JoinPath(source.Folder.Path, name), IdentityOf(named)};
    }
}

Status RemoveBackup(const OpenSource& source, const Backup& backup) {
    struct stat now {};
    if (::fstatat(source.Folder.Fd.get(), backup.Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return SystemError("remove", backup.Path, errno);
    if (IdentityOf(now) != backup.Identity)
        return MakeError(ErrorKind::Replaced, backup.Path + ": " + kReplacedMeanwhile);
    if (::unlinkat(source.Folder.Fd.get(), backup.Name.c_str(), 0) != 0)
        return SystemError("remove", backup.Path, errno);
    return {};
}

Status ReplaceSource(const OpenSource& source, const Workspace& workspace, const std::string& name) {
    if (Status same = stillTheSource(source); !same) return same;
    if (source.Status.st_nlink > 1) return writeThrough(source, workspace, name);
    {
        FileDescriptor made(::openat(workspace.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!made.valid()) return SystemError("open", workspace.PathOf(name), errno);
        if (!takeAttributes(source.Fd.get(), source.Path, source.Status, made.get(), workspace.PathOf(name)).ok())
            return writeThrough(source, workspace, name);
        if (::fsync(made.get()) != 0) return SystemError("sync", workspace.PathOf(name), errno);
    }
    const int folder = source.Folder.Fd.get();
    // Exchanged, then checked: what came out must be the file that was
    // opened, or it goes back where it was, untouched.
    if (::renameat2(workspace.fd(), name.c_str(), folder, source.Name.c_str(), RENAME_EXCHANGE) == 0) {
        struct stat out {};
        if (::fstatat(workspace.fd(), name.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0 &&
            IdentityOf(out) == IdentityOf(source.Status)) {
            (void)::fsync(folder);
            return {};
        }
        (void)::renameat2(workspace.fd(), name.c_str(), folder, source.Name.c_str(), RENAME_EXCHANGE);
        return MakeError(ErrorKind::Replaced, source.Path + ": " + kReplacedMeanwhile);
    }
    if (const int err = errno; !unsupported(err)) return SystemError("rename", source.Path, err);
    // No exchange on this file system: checked once more, then replaced.
    if (Status same = stillTheSource(source); !same) return same;
    if (::renameat(workspace.fd(), name.c_str(), folder, source.Name.c_str()) != 0)
        return SystemError("rename", source.Path, errno);
    (void)::fsync(folder);
    return {};
}

Status RestoreFromBackup(const OpenSource& source, const Backup& backup) {
    FileDescriptor in(::openat(source.Folder.Fd.get(), backup.Name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!in.valid() || ::fstat(in.get(), &st) != 0) return SystemError("open", backup.Path, errno);
    if (IdentityOf(st) != backup.Identity)
        return MakeError(ErrorKind::Replaced, backup.Path + ": " + kReplacedMeanwhile);
    auto out = reopenForWriting(source);
    if (!out) return out.error();
    if (Status written = writeOver(in.get(), backup.Path, out->get(), source.Path); !written) return written;
    if (out->Close() != 0) return SystemError("close", source.Path, errno);
    return {};
}

std::vector<std::string> RemoveStaleTemporaries(const OpenFolder& folder) {
    std::vector<std::string> removed;
    const int fd = folder.Fd.get();
    for (const auto& name : namesIn(fd)) {
        const bool workspace = isTemporaryName(name, kWorkspacePrefix, "");
        const bool backup = isTemporaryName(name, kBackupTempPrefix, kBackupTempSuffix);
        if (!workspace && !backup) continue;
        const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (workspace ? O_DIRECTORY : 0);
        FileDescriptor entry(::openat(fd, name.c_str(), flags));
        struct stat st {};
        if (!entry.valid() || ::fstat(entry.get(), &st) != 0) continue;
        if (backup && !S_ISREG(st.st_mode)) continue;
        // A live run holds its temporaries locked.
        if (::flock(entry.get(), LOCK_EX | LOCK_NB) != 0) continue;
        if (workspace)
            removeFolderOfFiles(fd, name, entry.get());
        else
            ::unlinkat(fd, name.c_str(), 0);
        removed.push_back(JoinPath(folder.Path, name));
    }
    return removed;
}

}  // namespace nimbrel::cleaner::detail
