#pragma once
// The user's settings file: Nimbrel/settings.json in the configuration folder.
#include <string>

#include "base/result.hpp"
#include "model/records.hpp"

namespace nimbrel::settings {

// $XDG_CONFIG_HOME when it is an absolute path, otherwise $HOME/.config.
Result<std::string> Path();

struct Loaded {
    model::Settings Settings;  // always complete: the defaults whenever anything failed
    Status Error;
};
Loaded Load();
// The text of a settings file, as Load reads it.
Loaded Parse(const std::string& text);

// Replaces the whole file through a temporary and a rename, so a crash or a
// full disk never leaves a half-written settings file.
Status Save(const model::Settings& settings);

}  // namespace nimbrel::settings
