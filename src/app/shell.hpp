#pragma once
// What the service needs of the desktop: native dialogs, events to the page,
// file drops and the file manager. The GTK window implements it; tests use a double.
#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace nimbrel::app {

struct FileFilter {
    std::string DisplayName;
    std::string Pattern;
};

struct SaveDialogOptions {
    std::string Title;
    std::string DefaultFilename;
    std::vector<FileFilter> Filters;
};

// Called with the drop position and the dropped local paths, in order.
using DropHandler = std::function<void(int x, int y, const std::vector<std::string>& paths)>;

class Shell {
public:
    virtual ~Shell() = default;

    // Dialogs are called from background threads and block until the user
    // answers; a cancelled dialog is an empty answer, not an error.
    virtual Result<std::vector<std::string>> OpenFilesDialog(const std::string& title) = 0;
    // `startFolder` ("" for the desktop's choice) is where the chooser opens.
    virtual Result<std::string> OpenFolderDialog(const std::string& title, const std::string& startFolder) = 0;
    virtual Result<std::string> SaveFileDialog(const SaveDialogOptions& options) = 0;

    // Sends a named event to the page; each item is one argument of the
    // page's listener, already encoded as JSON. Callable from any thread.
    virtual void Emit(const std::string& name, const std::vector<std::string>& items) = 0;

    virtual void OnFileDrop(DropHandler handler) = 0;

    // Shows an existing folder, named by absolute path, in the user's file
    // manager. Called from background threads; returns once the file manager
    // has been asked, with the reason when it could not be.
    virtual Status ShowFolder(const std::string& path) = 0;
};

}  // namespace nimbrel::app
