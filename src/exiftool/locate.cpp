/*
 * Works out which exiftool file to run by trying candidates in a fixed order and returning the
 * first that exists. Locate gathers the inputs from the system, and LocateFromExecutable makes the
 * choice from its arguments and the file system alone, so the order can be exercised with other
 * paths.
 */
#include "exiftool/locate.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/paths.hpp"

namespace nimbrel::exiftool {

namespace fs = std::filesystem;

namespace {

const char* kNotFound =
    "exiftool executable not found; expected it bundled next to the application in an \"exiftool\" folder";

constexpr const char* kExecutableName = "exiftool";
const std::vector<std::string> kSystemPaths = {"/usr/bin/exiftool", "/usr/local/bin/exiftool"};

std::string join(const std::string& folder, const std::string& relative) {
    return CleanPath(JoinPath(folder, relative));
}

// stat follows symbolic links, so a link to a file counts and a dangling one does not.
bool fileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Tries at most eight folders, start included. From /opt/app/bin it looks under /opt/app/bin,
// /opt/app, /opt and /, then stops because the parent of / is / itself.
Result<std::string> searchUpward(const std::string& start, const std::string& relative) {
    fs::path folder = fs::path(start).lexically_normal();
    for (int i = 0; i < 8; ++i) {
        const std::string candidate = join(folder.string(), relative);
        if (fileExists(candidate)) return candidate;
        fs::path parent = folder.parent_path();
        if (parent == folder || parent.empty()) break;
        folder = parent;
    }
    return MakeError(kNotFound);
}

}  // namespace

Result<std::string> detail::LocateFromExecutable(const std::string& executable, const std::string& variable,
                                                 const std::vector<std::string>& systemPaths) {
    // A variable that is set settles the matter: a bad value is an error and never falls back to
    // the other places.
    if (!variable.empty()) {
        if (!fs::path(variable).is_absolute()) return MakeError("NIMBREL_EXIFTOOL_PATH must be an absolute path");
        if (fileExists(variable)) return variable;
        return MakeError("NIMBREL_EXIFTOOL_PATH is set but does not point to a file: " + variable);
    }
    const std::string dir = fs::path(executable).parent_path().string();
    if (const std::string bundled = join(dir, std::string("exiftool/") + kExecutableName); fileExists(bundled))
        return bundled;
    if (auto found = searchUpward(dir, std::string("tools/exiftool/") + kExecutableName)) return found;
    for (const auto& path : systemPaths)
        if (fileExists(path)) return path;
    return MakeError(kNotFound);
}

Result<std::string> Locate() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return MakeError(ec.message());
    const char* variable = std::getenv(kPathVariable);
    // An unset variable and an empty one are treated alike.
    return detail::LocateFromExecutable(self.string(), variable ? variable : "", kSystemPaths);
}

}  // namespace nimbrel::exiftool
