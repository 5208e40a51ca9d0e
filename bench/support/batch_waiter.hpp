#pragma once
// The service's events as the benchmarks need them: the results of each
// finished cleaning batch handed over in order.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "app/observer.hpp"

namespace nimbrel::bench {

class BatchWaiter {
public:
    // The observer to start the service with; it refers to this object.
    app::Observer Observer();

    // The results of the oldest batch not yet taken, waiting for it up to
    // `limit`; nothing when none came.
    std::optional<std::vector<model::CleanFileResult>> TakeCleanDone(std::chrono::seconds limit);

private:
    std::mutex mu_;
    std::condition_variable arrived_;
    std::deque<std::vector<model::CleanFileResult>> done_;
};

}  // namespace nimbrel::bench
