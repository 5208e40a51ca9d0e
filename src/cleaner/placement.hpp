#pragma once
// Putting written files in place, by descriptors rather than names: a source
// is opened once and a folder is opened once, and every later step works
// through what was opened. ExifTool reads and writes only inside a private
// folder of Nimbrel's own (a workspace); a finished file leaves it last, for a
// free name in a folder opened before, or in place of its source while that
// name still leads to the file that was opened. Nothing here replaces an
// existing name that is not the source, or writes through a link that someone
// planted in the folder.
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/new_file.hpp"
#include "base/result.hpp"

namespace nimbrel::cleaner::detail {

struct FileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const struct stat& st);

// A folder opened once, after its path was resolved once.
struct OpenFolder {
    FileDescriptor Fd;
    std::string Path;
};
// Opens the folder `path` (links in it are followed, once); Path stays as
// given, for the names the user is shown. A failure reads "open PATH: REASON".
[[nodiscard]] Result<OpenFolder> OpenFolderOnce(const std::string& path);

// A source opened once: a link named by the user is followed then, and only
// then; its last element is opened without following a link.
struct OpenSource {
    OpenFolder Folder;  // the folder that holds the file itself
    std::string Name;   // its name there
    std::string Path;   // the file's own path: Folder.Path and Name
    FileDescriptor Fd;
    struct stat Status {};
};
// A failure reads "open PATH: REASON". Not blocking: a FIFO must not hang the
// batch. The caller decides what to do with what is not a regular file.
[[nodiscard]] Result<OpenSource> OpenSourceOnce(const std::string& path);

// A private folder (0700) inside an open folder, locked while it is in use so
// that a later run can tell it from what a killed run left. ExifTool is given
// paths into it through this process's descriptor of it, which no change to
// the folders above can redirect. It goes, with everything in it, when this goes.
class Workspace {
public:
    [[nodiscard]] static Result<Workspace> Create(int folder, const std::string& folderPath);
    Workspace(Workspace&& other) noexcept
        : parent_(other.parent_), name_(std::exchange(other.name_, {})), fd_(std::move(other.fd_)) {}
    Workspace& operator=(Workspace&&) = delete;
    ~Workspace();

    // The path of `name` inside, for another process or a library.
    std::string PathOf(const std::string& name) const;
    int fd() const { return fd_.get(); }

private:
    Workspace(int parent, std::string name, FileDescriptor fd)
        : parent_(parent), name_(std::move(name)), fd_(std::move(fd)) {}
    int parent_ = -1;
    std::string name_;
    FileDescriptor fd_;
};

// Copies all of the open file `from` into a new file `name` of the
// workspace, until `ctx` is cancelled.
[[nodiscard]] Status CopyInto(const Context& ctx, int from, const std::string& fromPath, const Workspace& workspace,
                              const std::string& name);

// Moves `name` out of the workspace to the first of candidate(1),
// candidate(2), ... that nothing in `folder` has taken, also when another
// program takes one meanwhile; returns that name. Messages name the folder by
// `folderPath`.
[[nodiscard]] Result<std::string> MoveToFreeName(const Workspace& workspace, const std::string& name,
                                                 const OpenFolder& folder,
                                                 const std::function<std::string(int n)>& candidate);

// A backup made beside its source.
struct Backup {
    std::string Name;
    std::string Path;
    FileIdentity Identity;
};
// Copies the source to the first free backup name beside it (candidate(n)),
// with its permission bits, flushed to disk: the file itself is about to be
// replaced. A cancel of `ctx` stops the copy and leaves no backup.
[[nodiscard]] Result<Backup> MakeBackup(const Context& ctx, const OpenSource& source,
                                        const std::function<std::string(int n)>& candidate);
// Deletes the backup while its name still leads to the copy that was made.
[[nodiscard]] Status RemoveBackup(const OpenSource& source, const Backup& backup);

// Puts the workspace's `name` in the source's place while the source's name
// still leads to the file that was opened (when it does not: ErrorKind::Replaced,
// and nothing was written). A file with one name is replaced
// at once (owner, permissions and extended attributes first taken over); a
// file with several hard links is written over through its descriptor, so
// that every name keeps seeing it.
[[nodiscard]] Status ReplaceSource(const OpenSource& source, const Workspace& workspace, const std::string& name);
// Writes the backup's content back over the source through its descriptor.
[[nodiscard]] Status RestoreFromBackup(const OpenSource& source, const Backup& backup);

// Removes what a killed run left in `folder`: workspaces and unfinished
// backups that no live process holds locked. Returns their paths.
std::vector<std::string> RemoveStaleTemporaries(const OpenFolder& folder);

}  // namespace nimbrel::cleaner::detail
