#include "shell/window.hpp"

#include "base/gobject.hpp"

namespace nimbrel::shell {

GtkWindow* NewMainWindow() {
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_set_title(window, "Nimbrel");
    gtk_window_set_default_size(window, kInitialWidth, kInitialHeight);
    // The page is laid out for no less; GTK clamps every resize to it and
    // passes it on to the window manager.
    gtk_widget_set_size_request(widget, kMinimumWidth, kMinimumHeight);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);

    GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
    gtk_css_provider_load_from_data(css.get(), "window.nimbrel-main { background-color: #14161B; }", -1, nullptr);
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    gtk_style_context_add_class(style, "nimbrel-main");
    gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return window;
}

}  // namespace nimbrel::shell
