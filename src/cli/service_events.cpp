/*
 * Carries the service's callbacks to a waiting command. Batch events enter a queue under the mutex
 * and leave it in arrival order, while add progress calls the current listener on the reporting
 * thread and notices are printed directly.
 */
#include "cli/service_events.hpp"

#include "cli/messages.hpp"
#include "cli/progress.hpp"

namespace nimbrel::cli {

app::Observer ServiceEvents::Observer() {
    return {
        .AddProgress =
            [this](int64_t done, int64_t total, const std::vector<model::FileEntryPtr>&) {
                std::function<void(int64_t, int64_t)> listener;
                {
                    // Copied under the lock but called after its release, so a listener may itself
                    // call OnAddProgress without deadlock.
                    std::lock_guard lock(mu_);
                    listener = addProgress_;
                }
                if (listener) listener(done, total);
            },
        .CleanProgress = [this](const model::CleanProgress& progress) { push(progress); },
        .CleanDone = [this](const app::FinishedBatch& batch) { push(batch); },
        .Notice = [](const std::string& text) { PrintMessage(text, ProgressWanted()); },
    };
}

void ServiceEvents::OnAddProgress(std::function<void(int64_t, int64_t)> listener) {
    std::lock_guard lock(mu_);
    addProgress_ = std::move(listener);
}

void ServiceEvents::push(BatchEvent event) {
    std::lock_guard lock(mu_);
    events_.push_back(std::move(event));
    arrived_.notify_all();
}

BatchEvent ServiceEvents::NextBatchEvent() {
    std::unique_lock lock(mu_);
    // An event pushed before this call is returned without sleeping, and a spurious wake-up goes
    // back to waiting.
    arrived_.wait(lock, [this] { return !events_.empty(); });
    BatchEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

}  // namespace nimbrel::cli
