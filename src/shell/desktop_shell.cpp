#include "shell/desktop_shell.hpp"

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

}  // namespace

DesktopShell::DesktopShell(GtkWindow* window, WebKitWebView* view, const StartupGate& gate)
    : window_(GTK_WINDOW(g_object_ref(window))), view_(WEBKIT_WEB_VIEW(g_object_ref(view))), gate_(gate) {}

DesktopShell::~DesktopShell() {
    g_object_unref(view_);
    g_object_unref(window_);
}

Result<std::vector<std::string>> DesktopShell::OpenFilesDialog(const std::string& title) {
    return ShowDialog(window_, {.action = GTK_FILE_CHOOSER_ACTION_OPEN, .title = title, .selectMultiple = true});
}

Result<std::string> DesktopShell::OpenFolderDialog(const std::string& title) {
    return single(ShowDialog(window_, {.action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, .title = title}));
}

Result<std::string> DesktopShell::SaveFileDialog(const app::SaveDialogOptions& options) {
    return single(ShowDialog(window_, {.action = GTK_FILE_CHOOSER_ACTION_SAVE,
                                       .title = options.Title,
                                       .defaultName = options.DefaultFilename,
                                       .filters = options.Filters}));
}

void DesktopShell::Emit(const std::string& name, const std::vector<std::string>& items) {
    PostToMain([view = view_, script = DispatchScript(name, items)] {
        // Once the window is gone there is no page to tell.
        if (gtk_widget_in_destruction(GTK_WIDGET(view)) || !gtk_widget_get_parent(GTK_WIDGET(view))) return;
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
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
