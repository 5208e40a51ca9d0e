/*
 * Runs one child program and gathers what it writes, with the exit code, into one result. Each
 * output stream gets a pipe whose write end the child holds as descriptor 1 or 2. The parent
 * closes its own write ends after the spawn, reads both pipes until they end, and only then waits
 * for the child.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace nimbrel::bench {

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        // The child keeps just the copies made by dup2, which don't inherit close-on-exec. On
        // failure both ends stay -1, which the caller checks.
        if (::pipe2(fds, O_CLOEXEC) == 0) read = fds[0], write = fds[1];
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void closeRead() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0) ::close(write);
        write = -1;
    }
};

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
};

}  // namespace

Result<Captured> RunCaptured(const std::vector<std::string>& args) {
    if (args.empty()) return MakeError("no program to run");
    Pipe out, err;
    if (out.read < 0 || err.read < 0) return MakeError(std::string("pipe: ") + std::strerror(errno));
    SpawnActions spawn;
    posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&spawn.actions, err.write, 2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number rather than setting errno, and doesn't search PATH, so
    // args[0] has to be a path.
    if (const int rc = ::posix_spawn(&pid, argv[0], &spawn.actions, nullptr, argv.data(), environ); rc != 0)
        return MakeError("cannot start " + args[0] + ": " + std::strerror(rc));
    // An open write end here would keep read from ever reporting the end of the stream.
    out.closeWrite();
    err.closeWrite();

    Captured captured;
    std::string* sinks[2] = {&captured.out, &captured.err};
    pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    int open = 2;
    char buffer[64 * 1024];
    while (open > 0) {
        // Waiting on both pipes at once keeps the child from blocking on a full one while the
        // other is being read.
        if (::poll(fds, 2, -1) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                // poll skips negative descriptors, so a finished stream drops out while the other
                // goes on.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    captured.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return captured;
}

}  // namespace nimbrel::bench
