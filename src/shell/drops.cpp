#include "shell/drops.hpp"

#include <memory>

namespace nimbrel::shell {

namespace {

struct DropSite {
    DropReceiver Receiver;
    // Set by drag-drop until the requested data arrives.
    bool AwaitingData = false;
    int X = 0;
    int Y = 0;
};

GdkAtom uriListAtom() { return gdk_atom_intern_static_string("text/uri-list"); }

// A drag from another program that offers file addresses. Drags that start in
// the page itself (selected text, images) stay WebKit's.
bool isFileDrag(GtkWidget* widget, GdkDragContext* context) {
    if (gtk_drag_get_source_widget(context) == widget) return false;
    for (GList* it = gdk_drag_context_list_targets(context); it; it = it->next)
        if (GDK_POINTER_TO_ATOM(it->data) == uriListAtom()) return true;
    return false;
}

std::vector<std::string> localPaths(GtkSelectionData* data) {
    std::vector<std::string> paths;
    gchar** uris = gtk_selection_data_get_uris(data);
    if (!uris) return paths;
    for (gchar** uri = uris; *uri; ++uri) {
        // Only local files have paths; other addresses are left out.
        if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    g_strfreev(uris);
    return paths;
}

gboolean onMotion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
    if (!isFileDrag(widget, context)) return FALSE;
    // Files are copied into the queue by path, never moved.
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

void onLeave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
    // WebKit saw no enter or motion of this drag, so it gets no leave either.
    if (isFileDrag(widget, context)) g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean onDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    if (!isFileDrag(widget, context)) return FALSE;
    auto* site = static_cast<DropSite*>(data);
    site->AwaitingData = true;
    site->X = x;
    site->Y = y;
    gtk_drag_get_data(widget, context, uriListAtom(), time);
    return TRUE;
}

struct PendingDrop {
    DropSite* Site;
    int X;
    int Y;
    std::vector<std::string> Paths;
};

void onTargetAnswer(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingDrop> drop(static_cast<PendingDrop*>(data));
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    const bool onTarget = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
    if (value) g_object_unref(value);
    if (onTarget) drop->Site->Receiver(drop->X, drop->Y, std::move(drop->Paths));
}

void onData(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
            gpointer user) {
    auto* site = static_cast<DropSite*>(user);
    if (!site->AwaitingData || !isFileDrag(widget, context)) return;
    site->AwaitingData = false;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    auto paths = localPaths(data);
    // Answered at once, so that the source is never kept waiting on the page;
    // FALSE for delete: a copy, never a move.
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    if (paths.empty()) return;
    // Whether the point is on the target is the page's to say; its answer comes
    // back through the main loop, which is never blocked waiting for it.
    const std::string script = DropTargetScript(site->X, site->Y);
    auto* drop = new PendingDrop{site, site->X, site->Y, std::move(paths)};
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(widget), script.c_str(), -1, nullptr, nullptr, nullptr,
                                        onTargetAnswer, drop);
}

}  // namespace

std::string DropTargetScript(int x, int y) {
    return "(() => { const e = document.elementFromPoint(" + std::to_string(x) + ", " + std::to_string(y) +
           "); return !!e && getComputedStyle(e).getPropertyValue('--nimbrel-drop').trim() === 'drop'; })()";
}

void AcceptFileDrops(WebKitWebView* view, DropReceiver receiver) {
    // Lives as long as the program: an answer from the page may still arrive
    // for it after the view is gone.
    auto* site = new DropSite{std::move(receiver)};
    // Plain connections run before WebKit's own handlers, which would hand the
    // drop to the page (or open the file).
    g_signal_connect(view, "drag-motion", G_CALLBACK(onMotion), site);
    g_signal_connect(view, "drag-leave", G_CALLBACK(onLeave), site);
    g_signal_connect(view, "drag-drop", G_CALLBACK(onDrop), site);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(onData), site);
}

}  // namespace nimbrel::shell
