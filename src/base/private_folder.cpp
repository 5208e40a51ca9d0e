/*
 * Makes a uniquely named temporary folder, writes new files into it and deletes both when the
 * owning object is destroyed. The path is the only state: a non-empty one means this object must
 * clean up, and a move hands that duty on. Paths returned by Write lead nowhere once the owner is
 * gone.
 */
#include "base/private_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/new_file.hpp"
#include "base/paths.hpp"

namespace nimbrel {

Result<PrivateFolder> PrivateFolder::Create() {
    GError* error = nullptr;
    // g_dir_make_tmp makes the folder with mode 0700.
    gchar* path = g_dir_make_tmp("nimbrel-XXXXXX", &error);
    if (!path) {
        std::string message = std::string("could not make a temporary folder: ") + (error ? error->message : "");
        if (error) g_error_free(error);
        return MakeError(ErrorKind::Io, std::move(message));
    }
    PrivateFolder folder{std::string(path)};
    g_free(path);
    return folder;
}

// A moved-from string may keep its text, so it is cleared; otherwise the old object's destructor
// would delete the folder under the new owner.
PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

PrivateFolder::~PrivateFolder() {
    if (path_.empty()) return;
    // Only plain files are ever written here.
    if (DIR* dir = ::opendir(path_.c_str())) {
        while (const dirent* item = ::readdir(dir)) {
            const std::string name = item->d_name;
            // rmdir removes only an empty folder, so the files go first.
            if (name != "." && name != "..") (void)::unlink((path_ + "/" + name).c_str());
        }
        ::closedir(dir);
    }
    (void)::rmdir(path_.c_str());
}

Result<std::string> PrivateFolder::Write(const std::string& name, const std::string& bytes) const {
    const std::string path = path_ + "/" + name;
    // O_EXCL makes a name that is already taken fail, so no earlier file is overwritten.
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) return SystemError("open", path, errno);
    // One write may take only part: if 4 of 10 bytes go, the next starts at offset 4. Empty
    // `bytes` leaves an empty file.
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return SystemError("write", path, errno);
        done += static_cast<size_t>(n);
    }
    // Closing can still report a write error, so the path is returned only after it.
    if (fd.Close() != 0) return SystemError("close", path, errno);
    return path;
}

}  // namespace nimbrel
