#pragma once
// Serves the embedded page on its own scheme, so that the program needs no
// file beside it and the page never touches the network.
#include <webkit2/webkit2.h>

namespace nimbrel::shell {

void RegisterPageScheme(WebKitWebContext* context);

}  // namespace nimbrel::shell
