#pragma once
// Files and folders made new: never through a symbolic link, never over an
// existing entry, whatever another program (or person) put in the folder.
// Names that must be unique get a short random part, as mkstemp makes them,
// so that they stay short even beside a long file name.
#include <sys/types.h>

#include <string>
#include <utility>

#include "base/context.hpp"
#include "base/result.hpp"

namespace nimbrel {

// Owns one open file descriptor and closes it when the owner goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and returns close's result, so that a failed close (a full
    // disk may show only there) can be reported; the destructor then has
    // nothing left to do.
    [[nodiscard]] int Close();

private:
    void reset();
    int fd_ = -1;
};

struct NewFile {
    std::string Path;
    FileDescriptor Fd;
};

// A new file "FOLDER/PREFIXxxxxxxSUFFIX", open for reading and writing, with
// permission bits 0600. A failure's message is the system's reason alone, so
// that the caller names the file the user knows.
[[nodiscard]] Result<NewFile> CreateUniqueFile(const std::string& folder, const std::string& prefix,
                                               const std::string& suffix);

// A new folder "PREFIXxxxxxx" inside the open folder `folder` that only its
// owner may enter (0700): nobody else can plant anything inside it. Returns
// its name. A failure's message is the system's reason alone.
[[nodiscard]] Result<std::string> CreatePrivateFolderAt(int folder, const std::string& prefix);
// A new file "PREFIXxxxxxxSUFFIX" inside the open folder `folder`, as
// CreateUniqueFile makes one; the NewFile's Path is the name alone.
[[nodiscard]] Result<NewFile> CreateUniqueFileAt(int folder, const std::string& prefix, const std::string& suffix);
// Gives the file `from` of the folder `fromFolder` the name `to` in
// `toFolder` only while nothing has that name: 0 on success, otherwise the
// errno (EEXIST when the name is taken, by a dangling link too). Tries
// renameat2 with RENAME_NOREPLACE, then, where the file system lacks it, a
// hard link and unlink, then a copy into a file created exclusively. Names
// are relative to the open folders: whatever a folder's path comes to name
// meanwhile, the file stays in the folder that was opened.
[[nodiscard]] int RenameNoReplaceAt(int fromFolder, const std::string& from, int toFolder, const std::string& to);
// Copies everything that can be read from `from` to `to`; the names only go
// into the error message. A cancel of `ctx` stops it (ErrorKind::Cancelled)
// with part of the file written.
[[nodiscard]] Status CopyAll(const Context& ctx, int from, int to, const std::string& fromName,
                             const std::string& toName);

namespace detail {
// RenameNoReplaceAt's two fallbacks on their own.
[[nodiscard]] int LinkNoReplaceAt(int fromFolder, const std::string& from, int toFolder, const std::string& to);
[[nodiscard]] int CopyNoReplaceAt(int fromFolder, const std::string& from, int toFolder, const std::string& to);
// Six random letters and digits, as mkstemp puts in a name.
std::string RandomNamePart();
}  // namespace detail

}  // namespace nimbrel
