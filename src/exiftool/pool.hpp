#pragma once
// Persistent ExifTool processes shared by every read and write: Perl's start-up
// is paid once per process instead of once per file.
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "exiftool/runner.hpp"
#include "exiftool/stay_open.hpp"

namespace nimbrel::exiftool {

// As many processes as the machine has cores, from 1 to 4;
// NIMBREL_EXIFTOOL_PROCESSES (1 to 64) overrides.
[[nodiscard]] int PoolSize();

class Pool {
public:
    // Processes start when first needed.
    Pool(std::string exiftool, int size);
    // Ends every process cleanly; commands still running keep theirs until they return.
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Runs one command on an idle process, waiting for one when all are busy;
    // its standard output. A process that was killed or died is dropped; the
    // next command starts a new one. A failed command is never run again.
    Result<std::string> Run(const Context& ctx, const std::vector<std::string>& args, Clock::duration limit,
                            const RunLimits& limits);

    int size() const { return size_; }
    // Processes started so far (for tests and diagnostics).
    int Started() const;

private:
    // An idle process, or a new one; fails when `ctx` is cancelled while
    // waiting, or when no process could start.
    Result<std::unique_ptr<detail::StayOpenProcess>> acquire(const Context& ctx);
    void release(std::unique_ptr<detail::StayOpenProcess> process);
    // Processes are started on the pool's own thread: each dies with the
    // thread that started it, so none outlives the program, however it ends.
    Result<std::unique_ptr<detail::StayOpenProcess>> start();
    void startProcesses();

    const std::string exiftool_;
    const int size_;
    mutable std::mutex mu_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<detail::StayOpenProcess>> idle_;
    int busy_ = 0;
    int started_ = 0;

    std::mutex startMu_;
    std::condition_variable startWanted_;
    std::deque<std::promise<Result<std::unique_ptr<detail::StayOpenProcess>>>*> startRequests_;
    bool stopping_ = false;
    std::thread starter_;
};

}  // namespace nimbrel::exiftool
