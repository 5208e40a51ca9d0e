#pragma once
// One window per session: a later start hands its files to the running
// program over the session bus and leaves.
#include <gtk/gtk.h>

#include "base/result.hpp"

namespace nimbrel::shell {

// The name the program is known by to the session, its desktop entry and icon.
inline constexpr const char* kApplicationId = "org.nimbrel.Nimbrel";

// A new application that opens files; `separate` makes it an instance of its
// own, neither reaching nor reached by another.
GtkApplication* NewApplication(bool separate);

// Registers `application` with the session. Without a session bus, or when
// the bus refuses the name, the program runs as a lone instance rather than
// not at all. Afterwards g_application_get_is_remote says whether another
// instance is the one that runs.
[[nodiscard]] Status RegisterInstance(GApplication* application);

}  // namespace nimbrel::shell
