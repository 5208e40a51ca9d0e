#pragma once
// What the service gets of the desktop: the GTK window's dialogs, events to
// its page, the files dropped on it and the file manager.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <mutex>

#include "app/shell.hpp"
#include "shell/startup_gate.hpp"

namespace nimbrel::shell {

class DesktopShell final : public app::Shell {
public:
    // Keeps references to the window and the view; `gate` outlives the shell.
    DesktopShell(GtkWindow* window, WebKitWebView* view, const StartupGate& gate);
    ~DesktopShell() override;
    DesktopShell(const DesktopShell&) = delete;
    DesktopShell& operator=(const DesktopShell&) = delete;

    Result<std::vector<std::string>> OpenFilesDialog(const std::string& title) override;
    Result<std::string> OpenFolderDialog(const std::string& title, const std::string& startFolder) override;
    Result<std::string> SaveFileDialog(const app::SaveDialogOptions& options) override;
    void Emit(const std::string& name, const std::vector<std::string>& items) override;
    void OnFileDrop(app::DropHandler handler) override;
    Status ShowFolder(const std::string& path) override;

    // Hands a drop to the subscribed handler on a background thread of its
    // own, once start-up has finished. Called on the window's thread.
    void DeliverDrop(int x, int y, std::vector<std::string> paths);

    // Adds files and folders given to the program the way a drop on the queue
    // adds them. Called on the window's thread.
    void OpenPaths(std::vector<std::string> paths);

private:
    GtkWindow* window_;
    WebKitWebView* view_;
    const StartupGate& gate_;
    std::mutex mu_;
    app::DropHandler dropHandler_;
};

}  // namespace nimbrel::shell
