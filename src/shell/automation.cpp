/*
 * Connects WebKit's automation signals in two stages: the context announces a session, which is
 * then given the program's name and version and a handler that answers its requests for a view.
 */
#include "shell/automation.hpp"

#include "base/version.hpp"

namespace nimbrel::shell {

namespace {

WebKitWebView* onCreateWebView(WebKitAutomationSession*, gpointer view) { return WEBKIT_WEB_VIEW(view); }

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    // The name is what the session reports as its browser name.
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Nimbrel");
    webkit_application_info_set_version(info, kVersionMajor, kVersionMinor, kVersionPatch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(onCreateWebView), view);
}

}  // namespace

void AllowAutomation(WebKitWebContext* context, WebKitWebView* view) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    // Connecting takes no reference on the view, so it must stay alive as long as sessions can
    // start or ask for it.
    g_signal_connect(context, "automation-started", G_CALLBACK(onAutomationStarted), view);
}

}  // namespace nimbrel::shell
