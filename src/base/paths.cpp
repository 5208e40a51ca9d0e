/*
 * Joins, cleans and splits "/"-separated paths as plain text, and makes folders on disk.
 * CreateFolders is the one function here that looks at the file system; the others work on the
 * text alone. ParentFolder and BaseName drop trailing separators first, while Extension takes a
 * closing "/" as the sign that there is none.
 */
#include "base/paths.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "base/utf8.hpp"

namespace nimbrel {

namespace {

// `path` without trailing separators, but "/" stays the root.
std::string_view withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

}  // namespace

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
}

std::string CleanPath(std::string_view path) {
    if (path.empty()) return ".";
    const bool rooted = path[0] == '/';
    std::vector<std::string_view> parts;
    size_t start = 0;
    // The last part sets `start` to size + 1, which ends the loop. At `start` == size, as after
    // "a/", the part is empty and skipped.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A leading ".." that was kept cannot be cancelled by the next one: "../../a" stays,
            // "a/../../b" becomes "../b" and "/../a" becomes "/a".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!rooted)
                parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    std::string out = rooted ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    return out.empty() ? "." : out;
}

std::string ParentFolder(std::string_view path) {
    path = withoutTrailingSlashes(path);
    // The cut below keeps the separator, so that "/a" yields "/" and not an empty text.
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    // "a//b" has the parent "a", as a listing of "a" would show it.
    const std::string_view folder = withoutTrailingSlashes(path.substr(0, slash + 1));
    return std::string(folder);
}

std::string BaseName(std::string_view path) {
    path = withoutTrailingSlashes(path);
    if (path == "/") return "/";
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string Extension(std::string_view path) {
    // The test comes before the decrement, so an empty path never enters the loop. "x.tar.gz"
    // gives ".gz"; "a.b/c" meets "/" first and gives nothing.
    for (size_t i = path.size(); i-- > 0;) {
        if (path[i] == '/') return "";
        if (path[i] == '.') return std::string(path.substr(i));
    }
    return "";
}

std::string LowerExtension(std::string_view path) { return utf8::ToLower(Extension(path)); }

// Climbs until a folder exists, then makes the missing ones on the way back: with only "a" there,
// "a/b/c" makes "a/b" first.
Status CreateFolders(const std::string& path, mode_t mode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        // The stat succeeded and left no error to report, so the code is given by hand.
        return SystemError("mkdir", path, ENOTDIR);
    }
    const std::string trimmed(withoutTrailingSlashes(path));
    // A slash at 0 means the parent is the root, which needs no making.
    if (const auto slash = trimmed.rfind('/'); slash != std::string::npos && slash > 0) {
        if (Status parent = CreateFolders(trimmed.substr(0, slash), mode); !parent) return parent;
    }
    if (::mkdir(trimmed.c_str(), mode) != 0) {
        // Saved now, because the stat below may overwrite errno.
        const int err = errno;
        // Someone else may have made it meanwhile.
        if (::stat(trimmed.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
        return SystemError("mkdir", trimmed, err);
    }
    return {};
}

// The process id is spelled out because "/proc/self" in a child would mean the child's own
// descriptors. `fd` must stay open while the name is in use.
std::string OpenFilePath(int fd) { return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd); }

}  // namespace nimbrel
