#pragma once
// What the service reports while a command waits on it: an add's progress
// goes straight to a listener, a batch's progress and end queue up for the
// main thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <variant>
#include <vector>

#include "app/observer.hpp"

namespace nimbrel::cli {

// One finished file, or the batch once all have finished.
using BatchEvent = std::variant<model::CleanProgress, app::FinishedBatch>;

class ServiceEvents {
public:
    ServiceEvents() = default;
    ServiceEvents(const ServiceEvents&) = delete;
    ServiceEvents& operator=(const ServiceEvents&) = delete;

    // The observer to start the service with; it refers to this object.
    app::Observer Observer();

    // Receives an add's (done, total) as it comes; an empty function stops that.
    void OnAddProgress(std::function<void(int64_t done, int64_t total)> listener);

    // Blocks until a batch event has arrived and takes the oldest one.
    BatchEvent NextBatchEvent();

private:
    void push(BatchEvent event);

    std::mutex mu_;
    std::condition_variable arrived_;
    std::deque<BatchEvent> events_;
    std::function<void(int64_t, int64_t)> addProgress_;
};

}  // namespace nimbrel::cli
