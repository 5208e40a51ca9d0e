#pragma once
// The page's side of the service: the calls that need the desktop (dialogs,
// drops, the file manager) and the service's events turned into the page's
// named JSON events. Only this and the method table speak the page's transport.
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/shell.hpp"

namespace nimbrel::app {

class Page {
public:
    // Both outlive the page adapter.
    Page(App& app, Shell& shell) : app_(app), shell_(shell) {}
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    // Starts the service with the page as its observer and takes the window's drops.
    void Startup(Context ctx);

    App& app() { return app_; }

    // As App::AddPaths, with the paths the user chose; nothing added when the
    // dialog was cancelled.
    Result<Added> AddFilesDialog();
    Result<Added> AddFolderDialog();
    // The chooser starts in `startFolder` when it is an existing folder named
    // by absolute path, else where the desktop puts it.
    Result<std::string> SelectOutputFolder(const std::string& startFolder);
    // Shows the folder in the file manager, through the Shell; only an
    // existing folder named by absolute path gets there.
    Status OpenOutputFolder(const std::string& path);
    // The path written, or empty when the user cancelled the dialog.
    Result<std::string> ExportMetadataCsv();
    Result<std::string> ExportPrivacyReportJson();

private:
    Result<Added> addChosen(const Result<std::vector<std::string>>& chosen);
    Result<std::string> exportReport(const SaveDialogOptions& dialog, Status (App::*write)(const std::string&));
    void addDropped(const std::vector<std::string>& paths);
    Observer pageEvents();

    App& app_;
    Shell& shell_;
};

}  // namespace nimbrel::app
