#pragma once
// What a settings value may hold. The settings reader, the settings writer
// and the command line's --suffix judge by these same checks, so a value that
// one refuses is never stored by another, nor used.
#include <string_view>

#include "base/result.hpp"

namespace nimbrel::settings {

// A suffix goes between a file's stem and its extension: it must not name a
// folder ("/", "\", "..") nor hold a control character, or every clean fails
// or writes outside the output folder; nor an invisible or direction-changing
// format character (utf8::IsHiddenFormat), which would make a name read as
// another ("photo_\u202egpj.exe" shows as "photo_exe.jpg"). The empty suffix
// is valid (the default then applies).
[[nodiscard]] Status CheckSuffix(std::string_view suffix);

namespace detail {
// One of the three profiles.
[[nodiscard]] Status CheckProfile(std::string_view profile);
// A folder is absolute or not set (empty): a relative one would mean a
// different place depending on where the program was started.
[[nodiscard]] Status CheckFolder(std::string_view folder);
}  // namespace detail

}  // namespace nimbrel::settings
