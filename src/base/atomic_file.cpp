#include "base/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/new_file.hpp"
#include "base/paths.hpp"

namespace nimbrel {

namespace {

constexpr const char* kTempPrefix = ".nbt-";
constexpr const char* kTempSuffix = ".tmp";

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

Status WriteFileAtomically(const std::string& path, mode_t mode,
                           const std::function<Status(const ByteSink&)>& produce) {
    // Renaming over a FIFO, a device, a socket or a folder would take the
    // name from whatever uses it (as root, /dev/null itself); what a link
    // leads to counts, since the link's name is what the user chose.
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) return MakeError("not a regular file: " + path);
    // A short name of its own (a long target name would not leave room for a
    // suffix), created exclusively, so never through a link.
    auto made = CreateUniqueFile(ParentFolder(path), kTempPrefix, kTempSuffix);
    if (!made) return MakeError(made.Kind(), "open " + path + ": " + made.message());
    NewFile temp = std::move(made.value());
    const int fd = temp.Fd.get();
    // Keep an existing file's permissions; a new file gets the requested ones.
    // A link is replaced, not kept: its target's bits (a planted link's may be
    // 0666) say nothing about who may read this file.
    struct stat existing {};
    const bool keep = ::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    const mode_t wanted = keep ? (existing.st_mode & 07777) : (mode & ~currentUmask());
    ::fchmod(fd, wanted);

    auto abandon = [&](Error error) {
        (void)temp.Fd.Close();
        ::unlink(temp.Path.c_str());
        return Status(std::move(error));
    };
    const ByteSink sink = [&](std::string_view bytes) -> Status {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return SystemError("write", path, errno);
            }
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return {};
    };
    if (Status st = produce(sink); !st) return abandon(st.error());
    if (::fsync(fd) != 0) return abandon(SystemError("sync", path, errno));
    if (temp.Fd.Close() != 0) {
        const int err = errno;
        ::unlink(temp.Path.c_str());
        return SystemError("close", path, err);
    }
    // Replacing is the point here: an export overwrites the file the user
    // chose, settings replace the previous ones. A link at `path` is replaced,
    // never written through.
    if (::rename(temp.Path.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.Path.c_str());
        return SystemError("rename", path, err);
    }
    return {};
}

}  // namespace nimbrel
