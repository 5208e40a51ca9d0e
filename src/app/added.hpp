#pragma once
// An add's answer as the page reads it, from a method call or a drop's event.
#include <string>

#include "app/app.hpp"

namespace nimbrel::app {

// {"files": [record...], "folderErrors": [MESSAGE...], "alreadyListed": N}
std::string AddedJson(const Added& added);

// The same object with "error" last, why the add failed or "": the
// "files:added" event's one item.
std::string AddedEventJson(const Added& added, const std::string& error);

}  // namespace nimbrel::app
