#pragma once
// Remote control by WebDriver (WebKitWebDriver starts the program with
// --automation): the session drives the one window's web view.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace nimbrel::shell {

// Allows automation on `context` and hands `view` (created as controlled by
// automation) to every session that asks for a browsing context.
void AllowAutomation(WebKitWebContext* context, WebKitWebView* view);

}  // namespace nimbrel::shell
