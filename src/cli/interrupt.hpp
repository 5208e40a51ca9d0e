#pragma once
// Ctrl+C while a batch runs: the first one asks the batch to stop, a second
// one ends the process at once with status 130.
#include <atomic>
#include <functional>
#include <thread>

#include <signal.h>

namespace nimbrel::cli {

inline constexpr int kExitInterrupted = 130;

// Installs the SIGINT handler for its lifetime. The handler only writes to a
// pipe; a watcher thread reads it and runs `onInterrupt` (once), outside the
// signal context, where taking locks is allowed. SIGINT is blocked in the
// constructing thread, and so in every thread it starts afterwards, so the
// signal always lands in the watcher.
class InterruptWatcher {
public:
    explicit InterruptWatcher(std::function<void()> onInterrupt);
    ~InterruptWatcher();
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    bool Interrupted() const { return interrupted_.load(); }

private:
    void watch();

    std::function<void()> onInterrupt_;
    std::atomic<bool> interrupted_{false};
    struct sigaction previous_ {};
    sigset_t previousMask_{};
    bool installed_ = false;
    std::thread thread_;
};

}  // namespace nimbrel::cli
