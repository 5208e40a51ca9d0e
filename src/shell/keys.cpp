#include "shell/keys.hpp"

#include <array>

namespace nimbrel::shell {

namespace {

// The steps browsers use, from half to three times the page's size.
constexpr std::array kZoomLevels = {0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
// The view may hand back a level a rounding away from the one set.
constexpr double kSameLevel = 0.001;

// The level one step in (`direction` > 0) or out from `current`, held at the ends.
double zoomStep(double current, int direction) {
    if (direction > 0) {
        for (double level : kZoomLevels)
            if (level > current + kSameLevel) return level;
        return kZoomLevels.back();
    }
    for (auto it = kZoomLevels.rbegin(); it != kZoomLevels.rend(); ++it)
        if (*it < current - kSameLevel) return *it;
    return kZoomLevels.front();
}

enum class Command { None, Close, ZoomIn, ZoomOut, ZoomReset };

Command commandFor(const GdkEventKey* event) {
    const GdkModifierType mods = static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
    // Shift is allowed: "+" is Shift+= on most layouts.
    if ((mods & ~GDK_SHIFT_MASK) != GDK_CONTROL_MASK) return Command::None;
    switch (gdk_keyval_to_lower(event->keyval)) {
        case GDK_KEY_q:
        case GDK_KEY_w:
            return Command::Close;
        case GDK_KEY_plus:
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add:
            return Command::ZoomIn;
        case GDK_KEY_minus:
        case GDK_KEY_KP_Subtract:
            return Command::ZoomOut;
        case GDK_KEY_0:
        case GDK_KEY_KP_0:
            return Command::ZoomReset;
        default:
            return Command::None;
    }
}

gboolean onKeyPress(GtkWidget* window, GdkEventKey* event, gpointer view) {
    auto* webView = WEBKIT_WEB_VIEW(view);
    const Command command = commandFor(event);
    switch (command) {
        case Command::None:
            return FALSE;
        case Command::Close:
            // As if the window manager's close button was pressed, so that
            // whatever closing does, these keys do too.
            gtk_window_close(GTK_WINDOW(window));
            return TRUE;
        case Command::ZoomIn:
        case Command::ZoomOut: {
            const int direction = command == Command::ZoomIn ? 1 : -1;
            webkit_web_view_set_zoom_level(webView, zoomStep(webkit_web_view_get_zoom_level(webView), direction));
            return TRUE;
        }
        case Command::ZoomReset:
            webkit_web_view_set_zoom_level(webView, 1.0);
            return TRUE;
    }
    return FALSE;
}

}  // namespace

void HandleWindowKeys(GtkWindow* window, WebKitWebView* view) {
    // A plain connection runs before the window's own handler, which would
    // pass the key on to the focused web view first.
    g_signal_connect(window, "key-press-event", G_CALLBACK(onKeyPress), view);
}

}  // namespace nimbrel::shell
