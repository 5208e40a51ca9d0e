#pragma once
// Putting written files in place: the temporary that ExifTool writes, the
// backup beside a file, the free name a finished file takes, and the cleaned
// content written back into a file cleaned in place. Nothing here replaces an
// existing name or writes through a link that someone planted in the folder.
#include <sys/stat.h>

#include <functional>
#include <string>
#include <utility>

#include "base/result.hpp"

namespace nimbrel::cleaner::detail {

// A folder of Nimbrel's own, which nobody else may enter, holding the one file
// that ExifTool writes (ExifTool opens its output through links and would not
// take an existing file). Both are removed when this goes; the file is gone
// already once it has been moved to its name.
class WriteTemporary {
public:
    [[nodiscard]] static Result<WriteTemporary> Create(const std::string& folder);
    WriteTemporary(WriteTemporary&& other) noexcept : folder_(std::exchange(other.folder_, {})) {}
    WriteTemporary& operator=(WriteTemporary&&) = delete;
    ~WriteTemporary();

    std::string path() const;

private:
    explicit WriteTemporary(std::string folder) : folder_(std::move(folder)) {}
    std::string folder_;
};

// Moves `temp` to the first of candidate(1), candidate(2), ... that nothing
// has taken, also when another program takes one meanwhile; returns that name.
[[nodiscard]] Result<std::string> MoveToFreeName(const std::string& temp,
                                                 const std::function<std::string(int n)>& candidate);

// Copies the open file `source` (at the path `path`, with the status `st`) to
// its backup beside it, with the source's permission bits, and flushes it to
// disk: the file itself is about to be overwritten. Returns the backup's path.
[[nodiscard]] Result<std::string> MakeBackup(int source, const struct stat& st, const std::string& path);

// Writes the content of `cleaned` over the file `target` in place, so that its
// inode, and with it every hard link, owner and permission, stays. `st` is the
// target's status when it was backed up: a file put in its place meanwhile is
// not written.
[[nodiscard]] Status WriteBack(const std::string& cleaned, const std::string& target, const struct stat& st);

}  // namespace nimbrel::cleaner::detail
