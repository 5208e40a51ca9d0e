/*
 * Passes finished cleaning batches from the observer's callback to a waiting caller through a
 * queue under one mutex, so a batch that ends before the wait begins is kept for it.
 */
#include "support/batch_waiter.hpp"

namespace nimbrel::bench {

app::Observer BatchWaiter::Observer() {
    return {.CleanDone = [this](const app::FinishedBatch& batch) {
        std::lock_guard lock(mu_);
        done_.push_back(batch.Results);
        arrived_.notify_all();
    }};
}

std::optional<std::vector<model::CleanFileResult>> BatchWaiter::TakeCleanDone(std::chrono::seconds limit) {
    std::unique_lock lock(mu_);
    if (!arrived_.wait_for(lock, limit, [this] { return !done_.empty(); })) return std::nullopt;
    auto results = std::move(done_.front());
    done_.pop_front();
    return results;
}

}  // namespace nimbrel::bench
