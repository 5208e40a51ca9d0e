/*
 * Shares a limited number of ExifTool processes among callers. Run takes a process with acquire,
 * runs one command on it and gives it back with release, whether the command worked or not. New
 * processes are started by one dedicated thread that takes requests from a queue. mu_ guards the
 * idle list and the counters; startMu_ guards the queue and the stopping flag.
 */
#include "exiftool/pool.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace nimbrel::exiftool {

namespace {
constexpr int kMostByDefault = 4;
constexpr int kMostByOverride = 64;
// How often a command waiting for a process looks at its own cancellation.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);
}  // namespace

int PoolSize() {
    if (const char* text = std::getenv("NIMBREL_EXIFTOOL_PROCESSES"); text && *text) {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        if (*end == '\0' && n >= 1 && n <= kMostByOverride) return static_cast<int>(n);
    }
    // hardware_concurrency may return 0 when it cannot tell; the clamp makes that one process.
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, kMostByDefault);
}

Pool::Pool(std::string exiftool, int size)
    : exiftool_(std::move(exiftool)), size_(std::max(size, 1)), starter_([this] { startProcesses(); }) {}

Pool::~Pool() {
    std::vector<std::unique_ptr<detail::StayOpenProcess>> idle;
    {
        std::lock_guard lock(mu_);
        // Swapped out so the processes are destroyed without mu_ held.
        idle.swap(idle_);
    }
    // Each waits a moment for its process to end, before the thread that
    // started them (and whose end kills them) goes.
    idle.clear();
    {
        std::lock_guard lock(startMu_);
        stopping_ = true;
    }
    startWanted_.notify_all();
    starter_.join();
}

void Pool::startProcesses() {
    std::unique_lock lock(startMu_);
    for (;;) {
        startWanted_.wait(lock, [this] { return stopping_ || !startRequests_.empty(); });
        // Tested instead of stopping_, so requests still queued at shutdown are answered before
        // the thread ends.
        if (startRequests_.empty()) return;
        auto* request = startRequests_.front();
        startRequests_.pop_front();
        lock.unlock();
        request->set_value(detail::StayOpenProcess::Start(exiftool_));
        lock.lock();
    }
}

Result<std::unique_ptr<detail::StayOpenProcess>> Pool::start() {
    std::promise<Result<std::unique_ptr<detail::StayOpenProcess>>> request;
    auto answer = request.get_future();
    {
        std::lock_guard lock(startMu_);
        // The queue holds a pointer to a local promise, so start() must not return before the
        // starter has answered.
        startRequests_.push_back(&request);
    }
    startWanted_.notify_one();
    return answer.get();
}

int Pool::Started() const {
    std::lock_guard lock(mu_);
    return started_;
}

Result<std::unique_ptr<detail::StayOpenProcess>> Pool::acquire(const Context& ctx) {
    std::unique_lock lock(mu_);
    while (idle_.empty() && busy_ >= size_) {
        if (ctx.Cancelled()) return detail::CancelledError();
        available_.wait_for(lock, kWaitSlice);
    }
    // The slot is claimed before the lock is let go, so callers starting processes at the same
    // time cannot exceed size_.
    ++busy_;
    if (!idle_.empty()) {
        auto process = std::move(idle_.back());
        idle_.pop_back();
        return process;
    }
    ++started_;
    lock.unlock();
    auto started = start();
    if (started) return started;
    lock.lock();
    // A failed start gives its slot back and wakes a waiter to try in turn.
    --busy_;
    available_.notify_one();
    return started.error();
}

void Pool::release(std::unique_ptr<detail::StayOpenProcess> process) {
    std::lock_guard lock(mu_);
    --busy_;
    // A dead process is dropped here, and its freed slot lets a later acquire start another.
    if (process && process->Alive()) idle_.push_back(std::move(process));
    available_.notify_one();
}

Result<std::string> Pool::Run(const Context& ctx, const std::vector<std::string>& args, Clock::duration limit,
                              const RunLimits& limits) {
    auto process = acquire(ctx);
    if (!process) return process.error();
    auto result = (*process)->Run(ctx, args, limit, limits);
    release(std::move(*process));
    return result;
}

}  // namespace nimbrel::exiftool
