#include "shell/run.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/automation.hpp"
#include "shell/background.hpp"
#include "shell/bridge.hpp"
#include "shell/desktop_shell.hpp"
#include "shell/drops.hpp"
#include "shell/page_files.hpp"
#include "shell/web_view.hpp"
#include "shell/window.hpp"

namespace nimbrel::shell {

namespace {

void closeWindow(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

}  // namespace

Status Run(app::App& app, Context ctx, const Options& options) {
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = gdk_get_display_arg_name();
        if (!display) display = g_getenv("DISPLAY");
        return MakeError(std::string("cannot open display") + (display && *display ? std::string(" ") + display : ""));
    }
    if (BridgeScript().empty()) return MakeError("the page is missing from the program");
    g_set_application_name("Nimbrel");
    gtk_window_set_default_icon_name("nimbrel");

    // Everything below lives until the process ends: calls, drops and dialogs
    // on background threads may still refer to it after the window closes.
    auto* gate = new StartupGate();
    WebKitWebContext* context = NewWebContext();
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitWebView* view = NewWebView(context, content, options.automation);
    if (options.automation) AllowAutomation(context, view);

    GtkWindow* window = NewMainWindow();
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    auto* shell = new DesktopShell(window, view, *gate);
    auto* page = new app::Page(app, *shell);
    InstallBridge(content, view, *page, *gate);
    AcceptFileDrops(
        view, [shell](int x, int y, std::vector<std::string> paths) { shell->DeliverDrop(x, y, std::move(paths)); });
    ExitWhenWebProcessDies(view, window);
    g_signal_connect(view, "close", G_CALLBACK(closeWindow), window);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    gtk_widget_show_all(GTK_WIDGET(window));
    webkit_web_view_load_uri(view, kPageUri);
    gtk_widget_grab_focus(GTK_WIDGET(view));

    if (Status started = RunInBackground([page, ctx, gate] {
            page->startup(ctx);
            gate->Open();
        });
        !started)
        return MakeError("could not start the service: " + started.message());
    gtk_main();
    return {};
}

}  // namespace nimbrel::shell
