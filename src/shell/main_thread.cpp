#include "shell/main_thread.hpp"

#include <glib.h>

namespace nimbrel::shell {

namespace {

gboolean runTask(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void deleteTask(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void PostToMain(std::function<void()> task) {
    // Always queued, never run in place, so that tasks keep their order even
    // when one is posted from the window's thread itself.
    g_idle_add_full(G_PRIORITY_DEFAULT, runTask, new std::function<void()>(std::move(task)), deleteTask);
}

bool OnMainThread() { return g_main_context_is_owner(g_main_context_default()); }

}  // namespace nimbrel::shell
