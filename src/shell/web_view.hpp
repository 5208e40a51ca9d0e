#pragma once
// The web view that shows the page, and the browser features it is denied:
// other addresses, new windows, permissions, and (outside developer builds)
// the inspector and the reload of the context menu.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/scheme.hpp"

namespace nimbrel::shell {

// A context that keeps nothing on disk and serves the page's scheme, with the
// pictures of the rows `rowPath` finds.
WebKitWebContext* NewWebContext(RowPath rowPath);

// The view; `controlledByAutomation` is
// fixed at creation, for WebDriver sessions.
WebKitWebView* NewWebView(WebKitWebContext* context, WebKitUserContentManager* content, bool controlledByAutomation);

// If the web process dies, tells the user and ends the program with status 255.
void ExitWhenWebProcessDies(WebKitWebView* view, GtkWindow* window);

}  // namespace nimbrel::shell
