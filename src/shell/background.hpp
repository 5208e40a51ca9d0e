#pragma once
// Work that must not hold up the window's thread (start-up, the page's calls,
// drops) runs here, on a detached thread of its own: the window never waits
// for it, and it may outlast the window, since the program leaves with _exit.
#include <functional>

#include "base/result.hpp"

namespace nimbrel::shell {

// Fails only when no thread can be had; the task has then not run.
[[nodiscard]] Status RunInBackground(std::function<void()> task);

}  // namespace nimbrel::shell
