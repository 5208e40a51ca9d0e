/*
 * Hands out indexes from one shared atomic counter, so no index runs twice and a slow item holds
 * up only its own thread.
 */
#include "base/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace nimbrel {

void ForEachParallel(const Context& ctx, size_t count, int workers, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    auto drain = [&] {
        for (;;) {
            if (ctx.Cancelled()) return;
            const size_t i = next.fetch_add(1);
            if (i >= count) return;
            work(i);
        }
    };
    // The calling thread drains too, so one fewer is started: 4 workers and 2 items give 1 helper.
    // With no items nothing is subtracted, which keeps the unsigned result from wrapping.
    const size_t helpers = std::min<size_t>(static_cast<size_t>(std::max(workers, 1)), count) - (count > 0 ? 1 : 0);
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (size_t t = 0; t < helpers; ++t) threads.emplace_back(drain);
    drain();
    for (auto& thread : threads) thread.join();
}

}  // namespace nimbrel
