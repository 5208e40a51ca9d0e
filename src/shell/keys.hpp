#pragma once
// The keys the window handles itself, whatever has the focus: Ctrl+Q and
// Ctrl+W close the window, Ctrl+plus (or =), Ctrl+minus and Ctrl+0 zoom the
// page. Every other key is the page's.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace nimbrel::shell {

// Takes the window's keys before the focused widget (the web view) sees them.
void HandleWindowKeys(GtkWindow* window, WebKitWebView* view);

}  // namespace nimbrel::shell
