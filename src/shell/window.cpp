#include "shell/window.hpp"

#include <string>
#include <string_view>

#include "base/gobject.hpp"

namespace nimbrel::shell {

namespace {

constexpr const char* kBackgroundCss = "nimbrel-background-css";
// Long enough for the embedded page to load on a busy machine, short enough
// that a page that does not still leaves a window to close.
constexpr guint kLatestShowMs = 1000;

bool namesDarkVariant(std::string_view theme) {
    return theme.ends_with("-dark") || theme.ends_with("-Dark") || theme.ends_with(":dark");
}

// Waits for the page's first load; shared by the load handler, the
// script's answer and the timeout, whichever comes first shows the window.
struct PendingShow {
    GtkWindow* Window;
    WebKitWebView* View;
    gulong LoadHandler = 0;
    guint Timeout = 0;
    bool Shown = false;
};

// Once the load has been handled, the last to refer to it.
void release(PendingShow* pending) {
    g_object_unref(pending->View);
    g_object_unref(pending->Window);
    delete pending;
}

void show(PendingShow* pending) {
    if (pending->Shown) return;
    pending->Shown = true;
    if (pending->Timeout) g_source_remove(pending->Timeout);
    pending->Timeout = 0;
    if (!gtk_widget_in_destruction(GTK_WIDGET(pending->Window))) gtk_widget_show_all(GTK_WIDGET(pending->Window));
}

gboolean onLatestShow(gpointer data) {
    auto* pending = static_cast<PendingShow*>(data);
    pending->Timeout = 0;
    show(pending);
    return G_SOURCE_REMOVE;
}

void onBackgroundRead(GObject* view, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<PendingShow*>(data);
    GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
    if (value && jsc_value_is_string(value.get()) && !pending->Shown) {
        gchar* text = jsc_value_to_string(value.get());
        GdkRGBA colour;
        // A page without a background of its own leaves the guess in place.
        if (gdk_rgba_parse(&colour, text) && colour.alpha == 1.0) SetBackground(pending->Window, pending->View, colour);
        g_free(text);
    }
    show(pending);
    release(pending);
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    auto* pending = static_cast<PendingShow*>(data);
    g_signal_handler_disconnect(view, pending->LoadHandler);
    if (pending->Shown) return release(pending);
    // The background the page computed, in its own colour scheme.
    webkit_web_view_evaluate_javascript(view, "getComputedStyle(document.body).backgroundColor", -1, nullptr, nullptr,
                                        nullptr, onBackgroundRead, pending);
}

}  // namespace

GdkRGBA ExpectedPageBackground() {
    GtkSettings* settings = gtk_settings_get_default();
    gboolean preferDark = FALSE;
    gchar* theme = nullptr;
    if (settings)
        g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &theme, nullptr);
    const bool darkTheme = theme && namesDarkVariant(theme);
    g_free(theme);
    const char* environment = g_getenv("GTK_THEME");
    const bool dark = preferDark || darkTheme || (environment && namesDarkVariant(environment));
    return dark ? kDarkBackground : kLightBackground;
}

GtkWindow* NewMainWindow(const GdkRGBA& background) {
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_set_title(window, "Nimbrel");
    gtk_window_set_default_size(window, kInitialWidth, kInitialHeight);
    // The page is laid out for no less; GTK clamps every resize to it and
    // passes it on to the window manager.
    gtk_widget_set_size_request(widget, kMinimumWidth, kMinimumHeight);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);

    GtkCssProvider* css = gtk_css_provider_new();
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    gtk_style_context_add_class(style, "nimbrel-main");
    gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_set_data_full(G_OBJECT(window), kBackgroundCss, css, g_object_unref);
    SetBackground(window, nullptr, background);
    return window;
}

void SetBackground(GtkWindow* window, WebKitWebView* view, const GdkRGBA& background) {
    if (auto* css = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(window), kBackgroundCss))) {
        gchar* colour = gdk_rgba_to_string(&background);
        const std::string rule = std::string("window.nimbrel-main { background-color: ") + colour + "; }";
        g_free(colour);
        gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
    }
    if (view) webkit_web_view_set_background_color(view, &background);
}

void ShowOncePageLoaded(GtkWindow* window, WebKitWebView* view) {
    auto* pending =
        new PendingShow{.Window = GTK_WINDOW(g_object_ref(window)), .View = WEBKIT_WEB_VIEW(g_object_ref(view))};
    // The view is realised now, so that it loads and draws as soon as it is shown.
    gtk_widget_show(GTK_WIDGET(view));
    pending->LoadHandler = g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), pending);
    pending->Timeout = g_timeout_add(kLatestShowMs, onLatestShow, pending);
}

}  // namespace nimbrel::shell
