#include "app/walk.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/own_files.hpp"
#include "base/paths.hpp"
#include "scanner/catalog.hpp"

namespace nimbrel::app {

namespace {

std::string folderError(const std::string& folder, int err) {
    return "cannot read folder " + folder + ": " + std::strerror(err);
}

// A backup is passed over only beside its original: without it, the file is
// the user's own, whatever its name.
bool isOwnFile(const std::vector<std::string>& sortedNames, const std::string& name) {
    if (IsTemporaryName(name)) return true;
    const auto original = BackupOriginal(name);
    return original && std::binary_search(sortedNames.begin(), sortedNames.end(), *original);
}

std::string resolved(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// Compared element by element: "/a/bc" is not inside "/a/b".
bool isWithin(const std::string& folder, const std::string& path) {
    if (folder.empty()) return false;
    if (folder == "/") return true;
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

// A shared or synced folder must not be able to aim a clean at any file the
// user can write. A link that leads nowhere is left to the inspection, which
// reports it; a folder whose own place is unknown trusts none of its links.
bool leadsOutside(const std::string& link, const std::string& root) {
    const std::string target = resolved(link);
    return !target.empty() && !isWithin(root, target);
}

// `root`: the resolved folder the user named, which every link must stay in.
void walk(const std::string& folder, const std::string& root, Gathered& out) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) {
        out.FolderErrors.push_back(folderError(folder, errno));
        return;
    }
    std::vector<std::string> names;
    int listErr = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            listErr = errno;
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    dir.reset();
    std::sort(names.begin(), names.end());

    struct Entry {
        std::string Path;
        const std::string* Name;
        bool Folder;
        bool Link;
    };
    std::vector<Entry> entries;
    // One message per folder, however many of its entries fail, and before
    // the messages of its sub-folders.
    int entryErr = 0;
    for (const auto& name : names) {
        std::string path = JoinPath(folder, name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            // An entry removed since the listing is no failure to read.
            if (errno != ENOENT && entryErr == 0) entryErr = errno;
            continue;
        }
        entries.push_back({std::move(path), &name, S_ISDIR(st.st_mode), S_ISLNK(st.st_mode)});
    }
    if (listErr != 0 || entryErr != 0)
        out.FolderErrors.push_back(folderError(folder, listErr != 0 ? listErr : entryErr));

    for (const auto& entry : entries) {
        if (entry.Folder)
            walk(entry.Path, root, out);
        else if (scanner::IsSupported(entry.Path) && !isOwnFile(names, *entry.Name))
            out.Candidates.push_back(
                {entry.Path, entry.Link && leadsOutside(entry.Path, root) ? kOutsideLink : std::string()});
    }
}

}  // namespace

std::string ListedPath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return CleanPath(path);
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    return CleanPath(JoinPath(cwd ? cwd.get() : "", path));
}

Gathered GatherCandidates(const std::vector<std::string>& paths) {
    Gathered out;
    for (const auto& path : paths) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            walk(path, resolved(path), out);
        else
            out.Candidates.push_back({path, ""});
    }
    return out;
}

}  // namespace nimbrel::app
