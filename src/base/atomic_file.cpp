#include "base/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nimbrel {

namespace {

Error systemError(const std::string& op, const std::string& path, int err) {
    return MakeError(op + " " + path + ": " + std::strerror(err));
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Status WriteFileAtomically(const std::string& path, mode_t mode,
                           const std::function<Status(const ByteSink&)>& produce) {
    const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    std::string temp = folderOf(path) + "/." + name + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return systemError("open", path, errno);
    // Keep an existing file's permissions; a new file gets the requested ones.
    struct stat existing {};
    const mode_t wanted = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : (mode & ~currentUmask());
    ::fchmod(fd, wanted);

    auto abandon = [&](Error error) {
        ::close(fd);
        ::unlink(temp.c_str());
        return Status(std::move(error));
    };
    const ByteSink sink = [&](std::string_view bytes) -> Status {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return systemError("write", path, errno);
            }
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return {};
    };
    if (Status st = produce(sink); !st) return abandon(st.error());
    if (::fsync(fd) != 0) return abandon(systemError("sync", path, errno));
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return systemError("close", path, err);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return systemError("rename", path, err);
    }
    return {};
}

}  // namespace nimbrel
