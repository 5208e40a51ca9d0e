#include "shell/recent_files.hpp"

#include <gtk/gtk.h>

namespace nimbrel::shell {

namespace {

// Stands in for the list manager's own "changed" handler, the one place it
// writes the list to the user's file.
void leaveListAlone(GtkRecentManager*) {}

}  // namespace

void KeepNoRecentFiles() {
    // With recent files off, the dialogs put nothing in the list; but every
    // file chosen still marks it changed, and GTK then writes it back emptied,
    // losing the recent files of every other program. So the list is never
    // written at all. Done first, since switching the setting off writes too.
    // The class stays referenced, and so changed, for the life of the program.
    auto* manager = static_cast<GtkRecentManagerClass*>(g_type_class_ref(GTK_TYPE_RECENT_MANAGER));
    manager->changed = leaveListAlone;
    g_object_set(gtk_settings_get_default(), "gtk-recent-files-enabled", FALSE, nullptr);
}

}  // namespace nimbrel::shell
