#pragma once
// An add's answer as the page reads it, from a method call or a drop's event.
#include <cstdint>
#include <string>

#include "app/app.hpp"

namespace nimbrel::app {

// The records, as ever, when there is nothing more to say; otherwise an object
// that carries the rest beside them: {"files": ..., "folderErrors": [...],
// "alreadyListed": N}, each of the two only when it has something.
std::string AddedJson(const FileList& files, const FolderErrors& folderErrors, int64_t alreadyListed);

}  // namespace nimbrel::app
