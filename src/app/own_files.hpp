#pragma once
// The names Nimbrel itself leaves in a folder: backups beside their original
// and temporaries. A folder walk passes over them, so a second clean of a
// folder never strips the backup that the first one made.
#include <optional>
#include <string>
#include <string_view>

namespace nimbrel::app {

// The name of the file that `name` would be the backup of, as the clean
// engine names backups ("photo.jpg" for "photo.bak.jpg" or
// "photo.bak(2).jpg", "notes" for "notes.bak"), or nothing.
std::optional<std::string> BackupOriginal(std::string_view name);

// A cleaned copy or a backup being written: the fixed temporary suffixes,
// or a hidden name starting with ".nb".
bool IsTemporaryName(std::string_view name);

}  // namespace nimbrel::app
