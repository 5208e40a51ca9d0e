#pragma once
// The user's settings file: Nimbrel/settings.json in the configuration folder.
#include <string>
#include <vector>

#include "base/result.hpp"
#include "model/records.hpp"

namespace nimbrel::settings {

struct Loaded {
    model::Settings Settings;  // always complete: the defaults whenever anything failed
    Status Error;
    // One message per value that failed its check (check.hpp) and was
    // replaced by its default, naming the key and the value as read; or the
    // one message for a file not read at all: anything but a regular file
    // (a FIFO, a device, a folder), or one larger than 1 MB.
    std::vector<std::string> Invalid;
};
Loaded Load();

// Replaces the whole file through a temporary and a rename, so a crash or a
// full disk never leaves a half-written settings file. Refuses a value that
// Load would replace.
Status Save(const model::Settings& settings);

namespace detail {
// The file in $XDG_CONFIG_HOME when that is an absolute path, otherwise in $HOME/.config.
Result<std::string> Path();
// The text of a settings file, as Load reads it; `source` names it in messages.
Loaded Parse(const std::string& text, const std::string& source = "settings.json");
}  // namespace detail

}  // namespace nimbrel::settings
