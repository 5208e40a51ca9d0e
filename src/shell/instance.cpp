#include "shell/instance.hpp"

#include <string>

namespace nimbrel::shell {

GtkApplication* NewApplication(bool separate) {
    auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN | (separate ? G_APPLICATION_NON_UNIQUE : 0));
    return gtk_application_new(kApplicationId, flags);
}

Status RegisterInstance(GApplication* application) {
    // No session bus at all is no error to GIO: it runs the program alone.
    if (g_application_register(application, nullptr, nullptr)) return {};
    // A bus that refuses the name: the same, by asking for none.
    g_application_set_flags(
        application, static_cast<GApplicationFlags>(g_application_get_flags(application) | G_APPLICATION_NON_UNIQUE));
    GError* error = nullptr;
    if (g_application_register(application, nullptr, &error)) return {};
    std::string message =
        std::string("cannot register with the session: ") + (error ? error->message : "unknown error");
    g_clear_error(&error);
    return MakeError(std::move(message));
}

}  // namespace nimbrel::shell
