/*
 * Runs one program as a child process and returns its exit status with what it wrote to standard
 * output and standard error. RunCli prepares the argument and environment arrays, opens a pipe for
 * output and a pipe or pseudo-terminal for errors, and forks. The parent then polls, drains and
 * waits in one loop until the child is reaped and both streams have ended, or the time limit
 * passes. The Fd holders close the parent's descriptors on return and when an exception is thrown.
 */
#include "cli/cli_process.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace nimbrel::testing {

namespace {

// Owns one descriptor, with -1 for none. Forgetting the number after the close lets reset run
// again without closing a descriptor that has since been given the same number.
struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

std::vector<std::string> environmentFor(const CliOptions& options) {
    std::map<std::string, std::string> vars;
    // Split at the first "=", so "A=b=c" gives the name "A" and the value "b=c".
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // Applied after the inherited variables, so the caller's choice wins. An empty value leaves
    // the variable set but empty; only nullopt removes it.
    for (const auto& [name, value] : options.env) {
        if (value)
            vars[name] = *value;
        else
            vars.erase(name);
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
    return out;
}

// Reads what is there; false once the other end is closed.
bool drain(int fd, std::string& into) {
    char buffer[4096];
    // Relies on O_NONBLOCK: on a blocking descriptor, the read after the last byte would wait and
    // RunCli could not check its deadline.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        return false;  // end of file, or EIO once a terminal's last writer is gone
    }
}

}  // namespace

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // "a\n\nb\n" gives "a", "" and "b": the final line feed starts no further line, and an empty
    // text gives no lines.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

CliRun RunCli(const std::vector<std::string>& args, const CliOptions& options) {
    std::vector<std::string> argvText = {options.program.empty() ? std::string(NIMBREL_CLI_PATH) : options.program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    // Both arrays are built before the fork because allocating memory in the child is not
    // async-signal-safe. They point into argvText and envText, which must stay unchanged until
    // execve.
    const std::vector<std::string> envText = environmentFor(options);
    std::vector<char*> argv;
    for (const auto& a : argvText) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int outPipe[2];
    int errPipe[2] = {-1, -1};
    // Close-on-exec keeps children started by other threads from holding this write end open,
    // which would delay the end of file here. The dup2 copies in the child do not carry the flag.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    Fd outRead{outPipe[0]};
    Fd outWrite{outPipe[1]};
    Fd errRead;
    Fd errWrite;
    std::string terminalName;
    if (options.stderrTerminal) {
        errRead.fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (errRead.fd < 0 || ::grantpt(errRead.fd) != 0 || ::unlockpt(errRead.fd) != 0)
            throw std::runtime_error("no pseudo-terminal");
        terminalName = ::ptsname(errRead.fd);
        errWrite.fd = ::open(terminalName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (errWrite.fd < 0) throw std::runtime_error("cannot open " + terminalName);
    } else {
        if (::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        errRead.fd = errPipe[0];
        errWrite.fd = errPipe[1];
    }

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        ::dup2(outWrite.fd, STDOUT_FILENO);
        ::dup2(errWrite.fd, STDERR_FILENO);
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(127);
        // Out of the bounding set, the powers are not granted again by execve
        // (a user other than root never had them: the calls fail harmlessly).
        if (options.honourModes) {
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
            ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // While the parent holds a write end, its own reads would never report the end of the stream.
    outWrite.reset();
    errWrite.reset();
    ::fcntl(outRead.fd, F_SETFL, O_NONBLOCK);
    ::fcntl(errRead.fd, F_SETFL, O_NONBLOCK);

    CliRun run;
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    bool outOpen = true;
    bool errOpen = true;
    int waitStatus = 0;
    bool exited = false;
    while (!exited || outOpen || errOpen) {
        // poll skips negative descriptors, so a finished stream no longer wakes it. The 20 ms
        // limit lets the exit and deadline checks run even when the child is silent.
        pollfd fds[2] = {{outOpen ? outRead.fd : -1, POLLIN, 0}, {errOpen ? errRead.fd : -1, POLLIN, 0}};
        ::poll(fds, 2, 20);
        if (outOpen) outOpen = drain(outRead.fd, run.out);
        if (errOpen) errOpen = drain(errRead.fd, run.err);
        if (!exited && ::waitpid(pid, &waitStatus, WNOHANG) == pid) {
            exited = true;
            // A terminal stays open while any grandchild holds it; its output so far is all there is.
            if (options.stderrTerminal) {
                // Picks up what was written between the drain above and the exit.
                drain(errRead.fd, run.err);
                errOpen = false;
            }
        }
        // Called only before the child is reaped, so the pid still belongs to it and can be
        // signalled.
        if (!exited && options.whileRunning) options.whileRunning(pid, run.out, run.err);
        // Also ends the wait when the child has exited but a grandchild keeps a pipe open; the run
        // then counts as timed out but keeps the child's own status.
        if (std::chrono::steady_clock::now() > deadline) {
            run.timedOut = true;
            if (!exited) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &waitStatus, 0);
                exited = true;
            }
            break;
        }
    }
    if (WIFEXITED(waitStatus)) run.status = WEXITSTATUS(waitStatus);
    // A child killed at the deadline by SIGKILL, signal 9, gives 137.
    if (WIFSIGNALED(waitStatus)) run.status = 128 + WTERMSIG(waitStatus);
    return run;
}

}  // namespace nimbrel::testing
