#pragma once
// The page's bridge to the service: calls by method name with JSON arguments
// and results, each answered once from a background thread of its own, and
// named events pushed to the page.
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/page.hpp"
#include "shell/startup_gate.hpp"

namespace nimbrel::shell {

// Injects the page's side of the bridge and answers its calls with
// `app::CallMethod`, each once start-up has finished, delivering results into
// `view`. `view`, `page` and `gate` outlive every call.
void InstallBridge(WebKitUserContentManager* content, WebKitWebView* view, app::Page& page, const StartupGate& gate);

}  // namespace nimbrel::shell
