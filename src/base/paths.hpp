#pragma once
// Path text and folder helpers: one set, so that every part names files alike.
// Paths are "/"-separated bytes; nothing here resolves links.
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace nimbrel {

// `name` inside `folder`, with one separator between them; an empty folder
// gives `name`. The folder is kept as written ("dir/./x" stays): it is what
// the user typed or what a listing found, and ".." next to a link must not
// be resolved on paper.
std::string JoinPath(std::string_view folder, std::string_view name);
// The lexical clean of `path`: repeated separators and "." elements go, ".."
// after a name removes it, ".." at the root is dropped, no trailing separator
// is kept. An empty result is ".". For names Nimbrel makes up, never for
// paths it was given.
std::string CleanPath(std::string_view path);
// The folder part of `path`, trailing separators ignored: "." without one,
// "/" for a name at the root.
std::string ParentFolder(std::string_view path);
// The last element of `path`, trailing separators ignored; "/" for the root.
std::string BaseName(std::string_view path);
// From the last "." of the last element, letter case kept (cleaned copies and
// backups keep the source's); ".profile" is all extension. A path ending in
// "/" names a folder and has none.
std::string Extension(std::string_view path);
// Extension() lower-cased, for matching against known types.
std::string LowerExtension(std::string_view path);
// A name by which a child process opens the very file this process holds
// open as `fd`, whatever its path comes to name meanwhile.
std::string OpenFilePath(int fd);
// Creates `path` and every missing parent; an existing folder is success. A
// failure names the element that could not be made.
[[nodiscard]] Status CreateFolders(const std::string& path, mode_t mode = 0755);

// "OP PATH: system message", the form of every failed system call we report.
inline Error SystemError(const std::string& op, const std::string& path, int err) {
    return MakeError(ErrorKind::Io, op + " " + path + ": " + std::strerror(err));
}

}  // namespace nimbrel
