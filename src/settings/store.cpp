#include "settings/store.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/atomic_file.hpp"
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
    return messages;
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
    std::ifstream in(*path, std::ios::binary);
    if (!in) {
        const int err = errno;
        if (err == ENOENT) return {model::DefaultSettings(), {}};
        return {model::DefaultSettings(), MakeError("open " + *path + ": " + std::strerror(err))};
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return {model::DefaultSettings(), MakeError("read " + *path + ": " + std::strerror(errno))};

    return detail::Parse(text.str(), *path);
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
    auto path = detail::Path();
    if (!path) return path.error();
    if (Status made = CreateFolders(ParentFolder(*path), 0755); !made) return made;
    const std::string text = model::SettingsFileText(settings);
    return WriteFileAtomically(*path, 0644, [&](const ByteSink& sink) { return sink(text); });
}

}  // namespace nimbrel::settings
