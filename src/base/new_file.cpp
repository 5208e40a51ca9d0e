#include "base/new_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/paths.hpp"

namespace nimbrel {

namespace {

// Chunks copied between two looks at the context: a cancel stops a copy of
// gigabytes within a megabyte.
constexpr int kChunksPerLook = 16;

// 0, or the errno of the read that failed, or of the write (`failedWrite`),
// or ECANCELED when `ctx` was cancelled.
int copyRaw(int from, int to, bool& failedWrite, const Context* ctx = nullptr) {
    char buffer[64 * 1024];
    for (int chunk = 0;; ++chunk) {
        if (ctx && chunk % kChunksPerLook == 0 && ctx->Cancelled()) return ECANCELED;
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            failedWrite = false;
            return errno;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                failedWrite = true;
                return errno;
            }
            done += w;
        }
    }
}

// Errors that say the file system does not offer the operation at all.
bool unsupported(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP; }

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

int FileDescriptor::Close() { return ::close(std::exchange(fd_, -1)); }

void FileDescriptor::reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

Result<NewFile> CreateUniqueFile(const std::string& folder, const std::string& prefix, const std::string& suffix) {
    std::string path = JoinPath(folder, prefix + "XXXXXX" + suffix);
    // O_EXCL: an existing entry, a dangling link included, is never opened.
    FileDescriptor fd(::mkostemps(path.data(), static_cast<int>(suffix.size()), O_CLOEXEC));
    if (!fd.valid()) return MakeError(ErrorKind::Io, std::strerror(errno));
    return NewFile{std::move(path), std::move(fd)};
}

namespace detail {

std::string RandomNamePart() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6] = {};
    // getrandom never fails for so few bytes once the pool is ready; a short
    // answer only makes the name less random, and O_EXCL still guards it.
    (void)::getrandom(bytes, sizeof bytes, 0);
    std::string part;
    for (const unsigned char b : bytes) part += kLetters[b % (sizeof kLetters - 1)];
    return part;
}

int LinkNoReplaceAt(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
    // link never replaces and never follows a link at `to`.
    if (::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) != 0) return errno;
    ::unlinkat(fromFolder, from.c_str(), 0);
    return 0;
}

int CopyNoReplaceAt(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
    FileDescriptor in(::openat(fromFolder, from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!in.valid() || ::fstat(in.get(), &st) != 0) return errno;
    FileDescriptor out(::openat(toFolder, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid()) return errno;
    bool failedWrite = false;
    int err = copyRaw(in.get(), out.get(), failedWrite);
    if (err == 0 && ::fchmod(out.get(), st.st_mode & 07777) != 0) err = errno;
    if (out.Close() != 0 && err == 0) err = errno;
    if (err != 0) {
        ::unlinkat(toFolder, to.c_str(), 0);
        return err;
    }
    ::unlinkat(fromFolder, from.c_str(), 0);
    return 0;
}

}  // namespace detail

Result<NewFile> CreateUniqueFileAt(int folder, const std::string& prefix, const std::string& suffix) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + detail::RandomNamePart() + suffix;
        // O_EXCL: an existing entry, a dangling link included, is never opened.
        FileDescriptor fd(::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.valid()) return NewFile{std::move(name), std::move(fd)};
        if (errno != EEXIST) return MakeError(ErrorKind::Io, std::strerror(errno));
    }
    return MakeError(ErrorKind::Io, std::strerror(EEXIST));
}

Result<std::string> CreatePrivateFolderAt(int folder, const std::string& prefix) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + detail::RandomNamePart();
        if (::mkdirat(folder, name.c_str(), 0700) == 0) return name;
        if (errno != EEXIST) return MakeError(ErrorKind::Io, std::strerror(errno));
    }
    return MakeError(ErrorKind::Io, std::strerror(EEXIST));
}

int RenameNoReplaceAt(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
    if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (const int err = errno; !unsupported(err)) return err;
    // NFS and some FUSE file systems refuse the flag.
    const int linked = detail::LinkNoReplaceAt(fromFolder, from, toFolder, to);
    if (linked != EPERM && !unsupported(linked)) return linked;
    // Nor hard links (some FUSE file systems): the slow way, still exclusive.
    return detail::CopyNoReplaceAt(fromFolder, from, toFolder, to);
}

Status CopyAll(const Context& ctx, int from, int to, const std::string& fromName, const std::string& toName) {
    bool failedWrite = false;
    const int err = copyRaw(from, to, failedWrite, &ctx);
    if (err == ECANCELED && ctx.Cancelled()) return MakeError(ErrorKind::Cancelled, "cancelled");
    if (err != 0) return failedWrite ? SystemError("write", toName, err) : SystemError("read", fromName, err);
    return {};
}

}  // namespace nimbrel
