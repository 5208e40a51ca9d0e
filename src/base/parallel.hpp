#pragma once
// Runs work items on a few threads at once: each thread takes the next item
// until none is left or the context is cancelled.
#include <cstddef>
#include <functional>

#include "base/context.hpp"

namespace nimbrel {

// Calls `work(i)` for i in [0, count) on up to `workers` threads (the calling
// thread is one of them) and returns when every started call has returned.
// Items not yet started when `ctx` is cancelled are never started.
void ForEachParallel(const Context& ctx, size_t count, int workers, const std::function<void(size_t)>& work);

}  // namespace nimbrel
