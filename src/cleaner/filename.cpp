#include "cleaner/filename.hpp"

#include <sys/stat.h>

#include <vector>

namespace nimbrel::cleaner {

namespace {

// Lexical clean of a "/"-separated path: repeated separators, "." elements and
// ".." elements after a name are resolved, ".." at the root is dropped, and no
// trailing separator is kept. An empty result is ".".
std::string cleanPath(const std::string& path) {
    if (path.empty()) return ".";
    const bool rooted = path[0] == '/';
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!rooted) parts.push_back(part);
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

// An empty folder gives the bare, cleaned name.
std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name.empty() ? "" : cleanPath(name);
    return cleanPath(folder + "/" + name);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return cleanPath(slash == std::string::npos ? "" : path.substr(0, slash + 1));
}

// From the last "." of the final element; a dot in a folder name never counts.
std::string extensionOf(const std::string& path) {
    for (size_t i = path.size(); i-- > 0;) {
        if (path[i] == '/') return "";
        if (path[i] == '.') return path.substr(i);
    }
    return "";
}

std::string baseOf(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) return ".";
    if (path == "/") return path;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stemOf(const std::string& base, const std::string& ext) {
    if (base.size() >= ext.size() && base.compare(base.size() - ext.size(), ext.size(), ext) == 0)
        return base.substr(0, base.size() - ext.size());
    return base;
}

}  // namespace

bool pathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string OutputName(const std::string& source, const std::string& folder, const std::string& suffix, int n) {
    const std::string ext = extensionOf(source);
    const std::string stem = stemOf(baseOf(source), ext);
    if (n <= 1) return joinPath(folder, stem + suffix + ext);
    return joinPath(folder, stem + suffix + " (" + std::to_string(n) + ")" + ext);
}

std::string BackupName(const std::string& source, int n) {
    const std::string folder = folderOf(source);
    const std::string ext = extensionOf(source);
    const std::string stem = stemOf(baseOf(source), ext);
    if (n <= 1) return joinPath(folder, stem + ".bak" + ext);
    return joinPath(folder, stem + ".bak(" + std::to_string(n) + ")" + ext);
}

std::string OutputPath(const std::string& source, const std::string& folder, const std::string& suffix) {
    int n = 1;
    while (pathExists(OutputName(source, folder, suffix, n))) ++n;
    return OutputName(source, folder, suffix, n);
}

std::string BackupPath(const std::string& source) {
    int n = 1;
    while (pathExists(BackupName(source, n))) ++n;
    return BackupName(source, n);
}

}  // namespace nimbrel::cleaner
