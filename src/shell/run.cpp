#include "shell/run.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "base/gobject.hpp"
#include "shell/automation.hpp"
#include "shell/background.hpp"
#include "shell/bridge.hpp"
#include "shell/desktop_shell.hpp"
#include "shell/drops.hpp"
#include "shell/instance.hpp"
#include "shell/keys.hpp"
#include "shell/opened_paths.hpp"
#include "shell/page_files.hpp"
#include "shell/recent_files.hpp"
#include "shell/web_view.hpp"
#include "shell/window.hpp"

namespace nimbrel::shell {

namespace {

// What the application's signals share; lives on Run's stack, which outlasts them.
struct Launch {
    app::App& App;
    Context Ctx;
    bool Automation;
    GtkWindow* Window = nullptr;
    OpenedPaths* Opened = nullptr;
    nimbrel::Status Status;  // why the window could not open
};

void closeWindow(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

// Opens the window and starts the service the first time; later starts of the
// program come here too, and the window is brought to the front for them.
// False if the window cannot open.
bool showWindow(GtkApplication* application, Launch& launch) {
    if (launch.Window) {
        gtk_window_present(launch.Window);
        return true;
    }
    if (!launch.Status) return false;

    // Everything below lives until the process ends: calls, drops and dialogs
    // on background threads may still refer to it after the window closes.
    auto* gate = new StartupGate();
    WebKitWebContext* context = NewWebContext([&app = launch.App](const std::string& id) -> std::optional<std::string> {
        const model::FileEntryPtr row = app.FindFile(id);
        if (!row) return std::nullopt;
        return row->Path;
    });
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitWebView* view = NewWebView(context, content, launch.Automation);
    if (launch.Automation) AllowAutomation(context, view);

    const GdkRGBA background = ExpectedPageBackground();
    GtkWindow* window = NewMainWindow(background);
    SetBackground(window, view, background);
    // The application runs for as long as the window is open.
    gtk_window_set_application(window, application);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    auto* shell = new DesktopShell(window, view, *gate);
    auto* page = new app::Page(launch.App, *shell);
    InstallBridge(content, view, *page, *gate);
    AcceptFileDrops(
        view, [shell](int x, int y, std::vector<std::string> paths) { shell->DeliverDrop(x, y, std::move(paths)); });
    launch.Opened =
        new OpenedPaths(view, [shell](std::vector<std::string> paths) { shell->OpenPaths(std::move(paths)); });
    HandleWindowKeys(window, view);
    ExitWhenWebProcessDies(view, window);
    g_signal_connect(view, "close", G_CALLBACK(closeWindow), window);

    // Shown, not presented: that would also take the focus, which the window
    // manager gives a new window anyway. Its first frame is the page's colour.
    ShowOncePageLoaded(window, view);
    webkit_web_view_load_uri(view, kPageUri);
    gtk_widget_grab_focus(GTK_WIDGET(view));

    if (Status started = RunInBackground([page, ctx = launch.Ctx, gate] {
            page->Startup(ctx);
            gate->Open();
        });
        !started) {
        launch.Status = MakeError("could not start the service: " + started.message());
        g_application_quit(G_APPLICATION(application));
        return false;
    }
    launch.Window = window;
    return true;
}

void onActivate(GtkApplication* application, gpointer data) {
    static_cast<void>(showWindow(application, *static_cast<Launch*>(data)));
}

void onOpen(GtkApplication* application, GFile** files, gint count, gchar*, gpointer data) {
    auto& launch = *static_cast<Launch*>(data);
    if (!showWindow(application, launch)) return;
    std::vector<std::string> paths;
    for (gint i = 0; i < count; ++i) {
        // Only local files have paths.
        if (gchar* path = g_file_get_path(files[i])) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    launch.Opened->Add(std::move(paths));
}

}  // namespace

Status Run(app::App& app, Context ctx, const Options& options) {
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = gdk_get_display_arg_name();
        if (!display) display = g_getenv("DISPLAY");
        return MakeError(std::string("cannot open display") + (display && *display ? std::string(" ") + display : ""));
    }
    if (BridgeScript().empty()) return MakeError("the page is missing from the program");
    g_set_application_name("Nimbrel");
    gtk_window_set_default_icon_name(kApplicationId);
    KeepNoRecentFiles();

    // A WebDriver session gets a window of its own, never the user's.
    GObjectPtr<GtkApplication> application(NewApplication(options.Automation));
    if (Status registered = RegisterInstance(G_APPLICATION(application.get())); !registered) return registered;

    Launch launch{.App = app, .Ctx = ctx, .Automation = options.Automation};
    g_signal_connect(application.get(), "activate", G_CALLBACK(onActivate), &launch);
    g_signal_connect(application.get(), "open", G_CALLBACK(onOpen), &launch);

    // The paths go through the application, which hands them to this window
    // or, over the session bus, to the one already running.
    std::vector<char*> argv = {const_cast<char*>("nimbrel")};
    for (const auto& path : options.Paths) argv.push_back(const_cast<char*>(path.c_str()));
    argv.push_back(nullptr);
    const int exitStatus =
        g_application_run(G_APPLICATION(application.get()), static_cast<int>(argv.size()) - 1, argv.data());
    if (!launch.Status) return launch.Status;
    if (exitStatus != 0) return MakeError("the window could not be opened");
    return {};
}

}  // namespace nimbrel::shell
