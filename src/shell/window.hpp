#pragma once
// The one application window.
#include <gtk/gtk.h>

namespace nimbrel::shell {

inline constexpr int kInitialWidth = 1280;
inline constexpr int kInitialHeight = 820;
inline constexpr int kMinimumWidth = 960;
inline constexpr int kMinimumHeight = 600;

// The page's own background (#14161B), shown while it loads.
inline constexpr GdkRGBA kBackground = {20 / 255.0, 22 / 255.0, 27 / 255.0, 1.0};

// A new, not yet shown window, titled, sized and centred.
GtkWindow* NewMainWindow();

}  // namespace nimbrel::shell
