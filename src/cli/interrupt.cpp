#include "cli/interrupt.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>

namespace nimbrel::cli {

namespace {

constexpr char kInterrupt = 'i';
constexpr char kQuit = 'q';

// Shared with the handler, which may touch nothing else.
int gPipe[2] = {-1, -1};
volatile sig_atomic_t gCount = 0;

void onSigint(int) {
    const int saved = errno;
    gCount = gCount + 1;
    if (gCount >= 2) {
        static const char kNewLine = '\n';
        (void)!::write(STDERR_FILENO, &kNewLine, 1);
        ::_exit(kExitInterrupted);
    }
    (void)!::write(gPipe[1], &kInterrupt, 1);
    errno = saved;
}

}  // namespace

InterruptWatcher::InterruptWatcher(std::function<void()> onInterrupt) : onInterrupt_(std::move(onInterrupt)) {
    if (::pipe2(gPipe, O_CLOEXEC) != 0) return;
    // The handler must never block on a full pipe.
    ::fcntl(gPipe[1], F_SETFL, ::fcntl(gPipe[1], F_GETFL) | O_NONBLOCK);
    gCount = 0;
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &interrupt, &previousMask_);
    thread_ = std::thread(&InterruptWatcher::watch, this);
    struct sigaction action {};
    action.sa_handler = onSigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = ::sigaction(SIGINT, &action, &previous_) == 0;
}

InterruptWatcher::~InterruptWatcher() {
    if (installed_) ::sigaction(SIGINT, &previous_, nullptr);
    if (thread_.joinable()) {
        // Blocking write: the quit byte must reach the watcher.
        ::fcntl(gPipe[1], F_SETFL, ::fcntl(gPipe[1], F_GETFL) & ~O_NONBLOCK);
        while (::write(gPipe[1], &kQuit, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
        ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    }
    for (int& fd : gPipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void InterruptWatcher::watch() {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    ::pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
    for (;;) {
        // Waiting in poll rather than read: sanitizer runtimes run a deferred
        // handler only inside calls they know to block, and poll is one.
        pollfd ready{gPipe[0], POLLIN, 0};
        if (::poll(&ready, 1, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        char byte = 0;
        const ssize_t n = ::read(gPipe[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || byte == kQuit) return;
        if (!interrupted_.exchange(true) && onInterrupt_) onInterrupt_();
    }
}

}  // namespace nimbrel::cli
