/*
 * Builds the context and the view the page runs in, and answers the view's signals. The context
 * comes first, with the page's scheme already registered on it, and is given to the view at
 * construction. The view's handlers are connected before it is returned, so its first load already
 * passes through them. They share no state and decide from their arguments alone. The handler for
 * a dead web process is connected by a separate call that also takes the window, and it ends the
 * process unless the termination was requested through the API.
 */
#include "shell/web_view.hpp"

#include <unistd.h>
#include <cstdio>
#include <utility>
#include <vector>

#include "shell/page_files.hpp"
#include "shell/scheme.hpp"

namespace nimbrel::shell {

namespace {

constexpr const char* kCrashMessage = "The web view process crashed and the application needs to be restarted.";
constexpr int kCrashExitStatus = 255;

gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            // The page never leaves its own files: links, dropped files and
            // scripted navigations elsewhere are refused.
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (uri && IsPageUri(uri))
                webkit_policy_decision_use(decision);
            else
                webkit_policy_decision_ignore(decision);
            // TRUE tells WebKit that the decision has been made here; otherwise its default
            // handler would run as well.
            return TRUE;
        }
        // Refused whatever the address, even one of the page's own: there is no second view to
        // show it in.
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        // Responses, for one, are left to WebKit's default handling.
        default:
            return FALSE;
    }
}

gboolean denyPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
}

#ifndef NIMBREL_DEVELOPER_TOOLS
// Editing stays available in text fields; navigation, reload, downloads and
// the inspector do not.
bool keepMenuAction(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
        case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
        case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
        case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
        case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
            return true;
        // A list of what stays, not of what goes: an action that is not named above, including one
        // a later WebKit adds, is dropped.
        default:
            return false;
    }
}

// Collects the items to keep, empties the menu and appends them again in their old order. Back,
// separator, Copy, separator, Reload becomes Copy alone: the first separator has nothing kept
// before it, and the second is left last and taken off after the loop. Each kept item holds a
// reference of its own, since emptying the menu releases the menu's.
gboolean trimContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    std::vector<WebKitContextMenuItem*> kept;
    for (GList* it = webkit_context_menu_get_items(menu); it; it = it->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
        const bool separator = webkit_context_menu_item_is_separator(item);
        // Separators only between two kept items.
        if (separator && (kept.empty() || webkit_context_menu_item_is_separator(kept.back()))) continue;
        if (separator || keepMenuAction(webkit_context_menu_item_get_stock_action(item)))
            kept.push_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item)));
    }
    // One check is enough, as the loop never keeps two separators in a row.
    if (!kept.empty() && webkit_context_menu_item_is_separator(kept.back())) {
        g_object_unref(kept.back());
        kept.pop_back();
    }
    webkit_context_menu_remove_all(menu);
    for (auto* item : kept) {
        webkit_context_menu_append(menu, item);
        g_object_unref(item);
    }
    // No menu at all rather than an empty one.
    return kept.empty();
}
#endif

void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer window) {
    // A termination requested through the API is no crash, so the program goes on.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(window), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                            "%s", kCrashMessage);
    gtk_window_set_title(GTK_WINDOW(box), "Error");
    // Runs a nested main loop until the user answers, so other handlers of the window's thread can
    // still be called meanwhile.
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    // _exit skips the flushing that exit does, so buffered output is written out here; null means
    // every open output stream.
    std::fflush(nullptr);
    // Background calls may still be running; nothing of them is worth waiting for.
    _exit(kCrashExitStatus);
}

}  // namespace

WebKitWebContext* NewWebContext(RowPath rowPath) {
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    RegisterPageScheme(context, std::move(rowPath));
    return context;
}

WebKitWebView* NewWebView(WebKitWebContext* context, WebKitUserContentManager* content, bool controlledByAutomation) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
#ifdef NIMBREL_DEVELOPER_TOOLS
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#else
    webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif
    // Made with g_object_new because the context and the automation flag can be set only at
    // construction. The reference returned is floating: the container the view is added to takes
    // it over.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,                                   //
                                              "web-context", context,                                 //
                                              "user-content-manager", content,                        //
                                              "settings", settings,                                   //
                                              "is-controlled-by-automation", controlledByAutomation,  //
                                              nullptr));
    // The view holds its own reference to the settings by now.
    g_object_unref(settings);
    g_signal_connect(view, "decide-policy", G_CALLBACK(decidePolicy), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(denyPermission), nullptr);
#ifndef NIMBREL_DEVELOPER_TOOLS
    g_signal_connect(view, "context-menu", G_CALLBACK(trimContextMenu), nullptr);
#endif
    return view;
}

// The signal takes no reference to the window, which must therefore still exist when the web
// process dies: it becomes the parent of the error dialog.
void ExitWhenWebProcessDies(WebKitWebView* view, GtkWindow* window) {
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), window);
}

}  // namespace nimbrel::shell
