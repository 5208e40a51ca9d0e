#pragma once
// GTK and WebKit may only be touched on the window's thread, while calls,
// drops and dialogs are driven from background threads: work for the window
// is queued on its main loop.
#include <functional>

namespace nimbrel::shell {

// Runs `task` on the main loop, after every task queued before it. Callable
// from any thread, the window's own included.
void PostToMain(std::function<void()> task);

// Whether the caller is the window's thread.
bool OnMainThread();

}  // namespace nimbrel::shell
