#pragma once
// Native file dialogs, asked for from background threads: each is shown on
// the window's thread, modal to the window, while the asking thread waits.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/shell.hpp"
#include "base/result.hpp"

namespace nimbrel::shell {

struct DialogRequest {
    GtkFileChooserAction Action = GTK_FILE_CHOOSER_ACTION_OPEN;
    std::string Title;
    bool SelectMultiple = false;
    std::string DefaultName;               // save dialogs
    std::string StartFolder;               // "" for the desktop's choice
    std::vector<app::FileFilter> Filters;  // none: every file
};

// The chosen paths, in the dialog's order; none when the user cancelled.
// `parent` must stay allocated (referenced) for the life of the program. Must
// not be called on the window's thread, which has to show the dialog.
Result<std::vector<std::string>> ShowDialog(GtkWindow* parent, const DialogRequest& request);

}  // namespace nimbrel::shell
