#include "shell/desktop_shell.hpp"

#include <future>
#include <memory>

#include "base/gobject.hpp"
#include "shell/background.hpp"
#include "shell/bridge.hpp"
#include "shell/dialogs.hpp"
#include "shell/main_thread.hpp"
#include "shell/page_scripts.hpp"

namespace nimbrel::shell {

namespace {

Result<std::string> single(Result<std::vector<std::string>> chosen) {
    if (!chosen) return chosen.error();
    return chosen->empty() ? std::string() : chosen->front();
}

// The message of a GError, which it frees.
Error takeError(GError* error) {
    Error taken = MakeError(error->message);
    g_error_free(error);
    return taken;
}

void onFolderShown(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::promise<Status>> answer(static_cast<std::promise<Status>*>(data));
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri_finish(result, &error))
        answer->set_value({});
    else
        answer->set_value(takeError(error));
}

// Asks the desktop's handler of folders (the file manager, or the portal
// that chooses it) to open `path`, launched from the window's display so that
// it comes to the front. Runs on the window's thread; `answer` is set when the
// handler has been started or could not be.
void showFolder(GtkWindow* window, const std::string& path, std::unique_ptr<std::promise<Status>> answer) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) {
        answer->set_value(takeError(error));
        return;
    }
    GObjectPtr<GdkAppLaunchContext> context(
        gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window))));
    // The callback owns the answer from here on.
    g_app_info_launch_default_for_uri_async(uri, G_APP_LAUNCH_CONTEXT(context.get()), nullptr, onFolderShown,
                                            answer.release());
    g_free(uri);
}

}  // namespace

DesktopShell::DesktopShell(GtkWindow* window, WebKitWebView* view, const StartupGate& gate)
    : window_(GTK_WINDOW(g_object_ref(window))), view_(WEBKIT_WEB_VIEW(g_object_ref(view))), gate_(gate) {}

DesktopShell::~DesktopShell() {
    g_object_unref(view_);
    g_object_unref(window_);
}

Result<std::vector<std::string>> DesktopShell::OpenFilesDialog(const std::string& title) {
    return ShowDialog(window_, {.Action = GTK_FILE_CHOOSER_ACTION_OPEN, .Title = title, .SelectMultiple = true});
}

Result<std::string> DesktopShell::OpenFolderDialog(const std::string& title, const std::string& startFolder) {
    return single(ShowDialog(
        window_, {.Action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, .Title = title, .StartFolder = startFolder}));
}

Result<std::string> DesktopShell::SaveFileDialog(const app::SaveDialogOptions& options) {
    return single(ShowDialog(window_, {.Action = GTK_FILE_CHOOSER_ACTION_SAVE,
                                       .Title = options.Title,
                                       .DefaultName = options.DefaultFilename,
                                       .Filters = options.Filters}));
}

void DesktopShell::Emit(const std::string& name, const std::vector<std::string>& items) {
    PostToMain([view = view_, script = DispatchScript(name, items)] {
        // Once the window is gone there is no page to tell.
        if (gtk_widget_in_destruction(GTK_WIDGET(view)) || !gtk_widget_get_parent(GTK_WIDGET(view))) return;
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
}

Status DesktopShell::ShowFolder(const std::string& path) {
    if (OnMainThread()) return MakeError("the file manager cannot be awaited on the window's thread");
    auto* answer = new std::promise<Status>();  // owned by showFolder from here on
    auto shown = answer->get_future();
    PostToMain(
        [window = window_, path, answer] { showFolder(window, path, std::unique_ptr<std::promise<Status>>(answer)); });
    return shown.get();
}

void DesktopShell::OnFileDrop(app::DropHandler handler) {
    std::lock_guard lock(mu_);
    dropHandler_ = std::move(handler);
}

void DesktopShell::DeliverDrop(int x, int y, std::vector<std::string> paths) {
    // Adding files inspects them, which takes far too long for the window's thread.
    // No thread to be had: the drop is lost, as if it had missed the target.
    static_cast<void>(RunInBackground([this, x, y, paths = std::move(paths)] {
        gate_.Wait();
        app::DropHandler handler;
        {
            std::lock_guard lock(mu_);
            handler = dropHandler_;
        }
        if (handler) handler(x, y, paths);
    }));
}

void DesktopShell::OpenPaths(std::vector<std::string> paths) {
    // The page's drop handler has no use for the position.
    DeliverDrop(0, 0, std::move(paths));
}

}  // namespace nimbrel::shell
