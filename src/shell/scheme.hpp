#pragma once
// Serves the embedded page on its own scheme, so that the program needs no
// file beside it and the page never touches the network; and the pictures of
// queued photos under /thumbnail/ROW_ID.
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

namespace nimbrel::shell {

// The path of the queued row `id`, or nothing when no row has that id.
// Called on the window's thread.
using RowPath = std::function<std::optional<std::string>(const std::string& id)>;

void RegisterPageScheme(WebKitWebContext* context, RowPath rowPath);

}  // namespace nimbrel::shell
