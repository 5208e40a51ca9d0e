/*
 * Turns an asynchronous GTK file chooser into a blocking call. ShowDialog queues show on the
 * window's thread and waits on a future. The promise travels in a heap-allocated OpenDialog, first
 * to show and then to onResponse, which fills in the chosen paths, wakes the waiting thread and
 * frees the state.
 */
#include "shell/dialogs.hpp"

#include <future>
#include <memory>

#include "shell/main_thread.hpp"

namespace nimbrel::shell {

namespace {

// One request's state, freed by onResponse, or by show when no dialog is opened.
struct OpenDialog {
    GtkFileChooserNative* Dialog;
    std::promise<std::vector<std::string>> Answer;
};

// GTK hands over both the list and its strings, so each string is freed once copied and the cells
// afterwards.
std::vector<std::string> chosenPaths(GtkFileChooser* chooser) {
    std::vector<std::string> paths;
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* it = names; it; it = it->next) {
        paths.emplace_back(static_cast<const char*>(it->data));
        g_free(it->data);
    }
    g_slist_free(names);
    return paths;
}

void onResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<OpenDialog> open(static_cast<OpenDialog*>(data));
    // Every way out but acceptance (cancel, close, Escape) is an empty answer.
    open->Answer.set_value(response == GTK_RESPONSE_ACCEPT ? chosenPaths(GTK_FILE_CHOOSER(dialog))
                                                           : std::vector<std::string>{});
    // Drops the reference show got when it created the dialog; no parent widget owns a native
    // dialog.
    g_object_unref(dialog);
}

void addFilter(GtkFileChooser* chooser, const app::FileFilter& filter) {
    GtkFileFilter* gtkFilter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtkFilter, filter.DisplayName.c_str());
    // Several patterns may be given, separated by semicolons.
    gchar** patterns = g_strsplit(filter.Pattern.c_str(), ";", -1);
    // "*.jpg; *.png;" splits into three pieces: two patterns, the second stripped of its space,
    // and an empty one that is skipped.
    for (gchar** p = patterns; *p; ++p) {
        g_strstrip(*p);
        if (**p) gtk_file_filter_add_pattern(gtkFilter, *p);
    }
    g_strfreev(patterns);
    gtk_file_chooser_add_filter(chooser, gtkFilter);  // takes the floating reference
}

void show(GtkWindow* parent, const DialogRequest& request, OpenDialog* open) {
    // The window may have been closed while the request was queued.
    if (!gtk_widget_get_visible(GTK_WIDGET(parent))) {
        // The asking thread is blocked on this answer; deleting the promise unset would make its
        // get() throw.
        open->Answer.set_value({});
        delete open;
        return;
    }
    const bool save = request.Action == GTK_FILE_CHOOSER_ACTION_SAVE;
    open->Dialog =
        gtk_file_chooser_native_new(request.Title.c_str(), parent, request.Action, save ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(open->Dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(open->Dialog), TRUE);
    // The answer is read back as file names, which only local files have.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, request.SelectMultiple);
    if (save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!request.DefaultName.empty()) gtk_file_chooser_set_current_name(chooser, request.DefaultName.c_str());
    }
    if (!request.StartFolder.empty()) gtk_file_chooser_set_current_folder(chooser, request.StartFolder.c_str());
    for (const auto& filter : request.Filters) addFilter(chooser, filter);
    g_signal_connect(open->Dialog, "response", G_CALLBACK(onResponse), open);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(open->Dialog));
}

}  // namespace

Result<std::vector<std::string>> ShowDialog(GtkWindow* parent, const DialogRequest& request) {
    if (OnMainThread()) return MakeError("a dialog cannot be awaited on the window's thread");
    auto* open = new OpenDialog{};  // owned by the response handler from here on
    // Taken before posting, because the window's thread may answer and delete `open` at any moment
    // afterwards.
    auto answer = open->Answer.get_future();
    // The capture copies the request, so the queued task does not depend on the caller's object.
    PostToMain([parent, request, open] { show(parent, request, open); });
    return answer.get();
}

}  // namespace nimbrel::shell
