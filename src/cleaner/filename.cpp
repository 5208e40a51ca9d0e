/*
 * Builds names for cleaned copies and backups and picks the first that is not taken. OutputPath
 * and BackupPath count n up from 1, build the candidate for each n and ask PathExists about it.
 * Nothing is created or reserved here, so a returned name was free only when it was looked up.
 */
#include "cleaner/filename.hpp"

#include <sys/stat.h>

#include "base/paths.hpp"

namespace nimbrel::cleaner {

namespace {

// An empty folder gives the bare, cleaned name.
std::string joinClean(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name.empty() ? "" : CleanPath(name);
    return CleanPath(JoinPath(folder, name));
}

std::string stemOf(const std::string& base, const std::string& ext) {
    // A base that does not end in exactly `ext` stays whole, so no other characters are ever cut
    // from it.
    if (base.size() >= ext.size() && base.compare(base.size() - ext.size(), ext.size(), ext) == 0)
        return base.substr(0, base.size() - ext.size());
    return base;
}

}  // namespace

namespace detail {

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string OutputName(const std::string& source, const std::string& folder, const std::string& suffix, int n) {
    const std::string ext = Extension(source);
    const std::string stem = stemOf(BaseName(source), ext);
    // With suffix "_clean", "photo.jpg" gives "photo_clean.jpg" for n = 1 and "photo_clean
    // (2).jpg" for n = 2.
    if (n <= 1) return joinClean(folder, stem + suffix + ext);
    return joinClean(folder, stem + suffix + " (" + std::to_string(n) + ")" + ext);
}

std::string BackupName(const std::string& source, int n) {
    const std::string folder = ParentFolder(source);
    const std::string ext = Extension(source);
    const std::string stem = stemOf(BaseName(source), ext);
    // The extension stays last: "photo.jpg" gives "photo.bak.jpg", then "photo.bak(2).jpg".
    if (n <= 1) return joinClean(folder, stem + ".bak" + ext);
    return joinClean(folder, stem + ".bak(" + std::to_string(n) + ")" + ext);
}

}  // namespace detail

using detail::BackupName;
using detail::OutputName;
using detail::PathExists;

std::string OutputPath(const std::string& source, const std::string& folder, const std::string& suffix) {
    int n = 1;
    while (PathExists(OutputName(source, folder, suffix, n))) ++n;
    return OutputName(source, folder, suffix, n);
}

std::string BackupPath(const std::string& source) {
    int n = 1;
    while (PathExists(BackupName(source, n))) ++n;
    return BackupName(source, n);
}

}  // namespace nimbrel::cleaner
