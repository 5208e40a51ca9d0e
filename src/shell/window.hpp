#pragma once
// The one application window.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace nimbrel::shell {

inline constexpr int kInitialWidth = 1280;
inline constexpr int kInitialHeight = 820;
inline constexpr int kMinimumWidth = 960;
inline constexpr int kMinimumHeight = 600;

// The page's own backgrounds (`--bg` in frontend/assets/styles.css): dark
// unless the desktop prefers light, as the page itself.
inline constexpr GdkRGBA kDarkBackground = {20 / 255.0, 22 / 255.0, 27 / 255.0, 1.0};      // #14161B
inline constexpr GdkRGBA kLightBackground = {245 / 255.0, 246 / 255.0, 248 / 255.0, 1.0};  // #F5F6F8

// The background the page will draw, judged from GTK's settings the way
// WebKit judges "prefers-color-scheme": a dark variant asked for by the
// application setting, the theme's name or GTK_THEME.
GdkRGBA ExpectedPageBackground();

// A new, not yet shown window, titled, sized and centred, of `background`.
GtkWindow* NewMainWindow(const GdkRGBA& background);

// Paints the window and the view behind the page in `background`.
void SetBackground(GtkWindow* window, WebKitWebView* view, const GdkRGBA& background);

// Shows the window (with its view) once the page has loaded, in the
// background the page draws, so that its first frame is the page's own
// colour; or after a short while, for a page that never loads.
void ShowOncePageLoaded(GtkWindow* window, WebKitWebView* view);

}  // namespace nimbrel::shell
