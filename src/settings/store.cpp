#include "settings/store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "base/atomic_file.hpp"
#include "base/new_file.hpp"
#include "base/paths.hpp"
#include "model/json_records.hpp"
#include "settings/check.hpp"

namespace nimbrel::settings {

namespace {

// A file written by hand, synced from elsewhere or by an older version may
// hold anything: each value that would break every clean gives way to its
// default.
std::vector<std::string> replaceInvalid(model::Settings& settings, const std::string& path) {
    const model::Settings defaults = model::DefaultSettings();
    std::vector<std::string> messages;
    const auto check = [&](const char* key, std::string& value, const std::string& fallback, const Status& st) {
        if (st) return;
        messages.push_back("invalid \"" + std::string(key) + "\" in " + path + ": \"" + value + "\" (" + st.message() +
                           "); using \"" + fallback + "\"");
        value = fallback;
    };
    check("defaultProfile", settings.DefaultProfile, defaults.DefaultProfile,
          detail::CheckProfile(settings.DefaultProfile));
    check("suffix", settings.Suffix, defaults.Suffix, CheckSuffix(settings.Suffix));
    check("outputFolder", settings.OutputFolder, defaults.OutputFolder, detail::CheckFolder(settings.OutputFolder));
    check("lastOutputFolder", settings.LastOutputFolder, defaults.LastOutputFolder,
          detail::CheckFolder(settings.LastOutputFolder));
    return messages;
}

// Settings are a few hundred bytes; anything much larger is not ours.
constexpr size_t kMaxFileBytes = 1024 * 1024;

// The defaults, and the one message that says why the file was not read.
Loaded notRead(const std::string& why, const std::string& path) {
    return {model::DefaultSettings(), {}, {why + ": " + path + "; using the defaults"}};
}

}  // namespace

Result<std::string> detail::Path() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (xdg && xdg[0] == '/') {
        folder = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) return MakeError("neither $XDG_CONFIG_HOME nor $HOME are defined");
        folder = JoinPath(home, ".config");
    }
    return JoinPath(folder, "Nimbrel/settings.json");
}

Loaded Load() {
    auto path = detail::Path();
    if (!path) return {model::DefaultSettings(), path.error()};
    // O_NONBLOCK, or opening a FIFO would wait for a writer that may never
    // come. A link is followed: a settings file kept elsewhere is still read.
    FileDescriptor fd(::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
        const int err = errno;
        if (err == ENOENT) return {model::DefaultSettings(), {}};
        return {model::DefaultSettings(), SystemError("open", *path, err)};
    }
    // Judged on what was opened, not on the name, which may change meanwhile.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return {model::DefaultSettings(), SystemError("stat", *path, errno)};
    if (!S_ISREG(st.st_mode)) return notRead("not a regular file", *path);
    if (static_cast<uintmax_t>(st.st_size) > kMaxFileBytes) return notRead("larger than 1 MB", *path);

    // Read with the same bound: the file may have grown since fstat.
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return {model::DefaultSettings(), SystemError("read", *path, errno)};
        }
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > kMaxFileBytes) return notRead("larger than 1 MB", *path);
    }
    return detail::Parse(text, *path);
}

Loaded detail::Parse(const std::string& text, const std::string& source) {
    auto doc = model::ParseJsonText(text);
    if (!doc) return {model::DefaultSettings(), doc.error()};
    model::Settings settings = model::DefaultSettings();
    if (Status st = model::Read(*doc, settings); !st) return {model::DefaultSettings(), st};
    auto invalid = replaceInvalid(settings, source);
    return {settings, {}, std::move(invalid)};
}

Status Save(const model::Settings& settings) {
    if (Status st = detail::CheckProfile(settings.DefaultProfile); !st) return st;
    if (Status st = CheckSuffix(settings.Suffix); !st) return st;
    if (Status st = detail::CheckFolder(settings.OutputFolder); !st) return st;
    if (Status st = detail::CheckFolder(settings.LastOutputFolder); !st) return st;
    auto path = detail::Path();
    if (!path) return path.error();
    if (Status made = CreateFolders(ParentFolder(*path), 0755); !made) return made;
    const std::string text = model::SettingsFileText(settings);
    return WriteFileAtomically(*path, 0644, [&](const ByteSink& sink) { return sink(text); });
}

}  // namespace nimbrel::settings
