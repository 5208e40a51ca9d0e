#include "exiftool/stay_open.hpp"

#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <gio/gunixoutputstream.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace nimbrel::exiftool {

namespace {

constexpr const char* kEnded = "the ExifTool process ended unexpectedly";
constexpr size_t kReadChunk = 64 * 1024;
// Markers ExifTool prints after each command; longer than any marker we use.
constexpr size_t kMarkerRoom = 64;
constexpr auto kStopGrace = std::chrono::seconds(2);

// A write to a process that has died must fail with EPIPE, not end the program.
void ignoreBrokenPipes() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

Status writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return MakeError(ErrorKind::Io, std::string("write to ExifTool: ") + std::strerror(errno));
        if (n == 0) return MakeError(ErrorKind::Io, "write to ExifTool: nothing written");
        done += static_cast<size_t>(n);
    }
    return {};
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// One output stream of the command being run, kept up to `cap` bytes; the
// last bytes are kept apart so that the end marker is seen past the cap too.
struct Stream {
    int Fd;
    size_t Cap;
    std::string Marker;
    std::string Text;
    std::string Tail;
    bool Overflow = false;
    bool Done = false;

    void Add(const char* data, size_t size) {
        Tail.append(data, size);
        if (endsWith(Tail, Marker)) Done = true;
        if (Tail.size() > kMarkerRoom) Tail.erase(0, Tail.size() - kMarkerRoom);
        const size_t room = Text.size() < Cap ? Cap - Text.size() : 0;
        Text.append(data, std::min(room, size));
        if (size > room) Overflow = true;
    }
    // The command's own output: the text before the marker.
    std::string Body() {
        if (!Overflow && endsWith(Text, Marker)) Text.resize(Text.size() - Marker.size());
        return std::move(Text);
    }
};

// Takes the `{status=N}` ExifTool prints last (glued to output that does not
// end in a newline); -1 when it is missing.
int64_t takeStatus(std::string& out) {
    const auto at = out.rfind("{status=");
    if (at == std::string::npos || !endsWith(out, "}\n")) return -1;
    const std::string digits = out.substr(at + 8, out.size() - 2 - (at + 8));
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    out.resize(at);
    return std::stoll(digits);
}

}  // namespace

namespace detail {

std::optional<std::string> EncodeArgumentLine(const std::string& arg) {
    const bool plain = !arg.empty() && arg[0] != ' ' && arg[0] != '\t' && arg[0] != '#' &&
                       arg.find_first_of("\n\r") == std::string::npos;
    if (plain) return arg + "\n";
    if (arg.find_first_of("$@") != std::string::npos) return std::nullopt;
    std::string line = "#[CSTR]";
    line.reserve(arg.size() + 9);
    for (const char c : arg) {
        switch (c) {
            case '\\':
                line += "\\\\";
                break;
            case '\n':
                line += "\\n";
                break;
            case '\r':
                line += "\\r";
                break;
            case '\t':
                line += "\\t";
                break;
            default:
                line += c;
        }
    }
    line += '\n';
    return line;
}

bool StayOpenCanCarry(const std::vector<std::string>& args) {
    return std::all_of(args.begin(), args.end(),
                       [](const std::string& arg) { return detail::EncodeArgumentLine(arg).has_value(); });
}

Result<std::unique_ptr<StayOpenProcess>> StayOpenProcess::Start(const std::string& exiftool) {
    ignoreBrokenPipes();
    const char* argv[] = {exiftool.c_str(), "-stay_open", "True", "-@", "-", nullptr};
    GError* error = nullptr;
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(GSubprocessFlags(
        G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
    // A group of its own, so that killing it ends anything it started as well;
    // killed with the thread that starts it (the pool's own, which lives as
    // long as the program needs it), since a persistent ExifTool whose input
    // is gone waits for more forever; and the memory limit of every ExifTool.
    g_subprocess_launcher_set_child_setup(
        launcher,
        [](gpointer) {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            LimitMemory();
        },
        nullptr, nullptr);
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv, &error);
    g_object_unref(launcher);
    if (!process) {
        Error failure = SpawnError(exiftool, error);
        g_clear_error(&error);
        return failure;
    }
    const int in = g_unix_output_stream_get_fd(G_UNIX_OUTPUT_STREAM(g_subprocess_get_stdin_pipe(process)));
    const int out = g_unix_input_stream_get_fd(G_UNIX_INPUT_STREAM(g_subprocess_get_stdout_pipe(process)));
    const int err = g_unix_input_stream_get_fd(G_UNIX_INPUT_STREAM(g_subprocess_get_stderr_pipe(process)));
    return std::unique_ptr<StayOpenProcess>(new StayOpenProcess(process, in, out, err));
}

StayOpenProcess::StayOpenProcess(GSubprocess* process, int in, int out, int err)
    : process_(process), in_(in), out_(out), err_(err) {}

StayOpenProcess::~StayOpenProcess() {
    if (alive_ && writeAll(in_, "-stay_open\nFalse\n").ok()) {
        // A clean end closes its output; a process that does not end soon is killed.
        const auto until = Clock::now() + kStopGrace;
        char sink[4096];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            pollfd p{out_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
            const ssize_t n = ::read(out_, sink, sizeof sink);
            if (n == 0 || (n < 0 && errno != EINTR)) break;
        }
    }
    kill();
    g_object_unref(process_);
}

void StayOpenProcess::kill() {
    alive_ = false;
    // The streams own the descriptors; closing stdin ends a waiting ExifTool.
    g_output_stream_close(g_subprocess_get_stdin_pipe(process_), nullptr, nullptr);
    if (const char* id = g_subprocess_get_identifier(process_)) ::kill(-std::atoi(id), SIGKILL);
    g_subprocess_force_exit(process_);
    g_subprocess_wait(process_, nullptr, nullptr);
}

Result<std::string> StayOpenProcess::Run(const Context& ctx, const std::vector<std::string>& args,
                                         Clock::duration limit, const RunLimits& limits) {
    if (!alive_) return ExitError(-1, kEnded);
    if (ctx.Cancelled()) return CancelledError();

    const auto start = Clock::now();
    auto deadline = start + limit;
    if (auto callers = ctx.Deadline(); callers && *callers < deadline) deadline = *callers;

    const std::string n = std::to_string(++commands_);
    std::string input;
    for (const auto& arg : args) {
        const auto line = detail::EncodeArgumentLine(arg);
        // No line can carry it: the command is never sent.
        if (!line)
            return MakeError(ExitError(-1, "argument cannot be passed to a persistent ExifTool process").message());
        input += *line;
    }
    input += "-echo3\n{status=${status}}\n-echo4\n{done" + n + "}\n-execute" + n + "\n";
    if (!writeAll(in_, input).ok()) {
        kill();
        return ExitError(-1, kEnded);
    }

    Stream out{out_, limits.MaxStdout + kMarkerRoom, "{ready" + n + "}\n"};
    Stream err{err_, limits.MaxStderr, "{done" + n + "}\n"};
    GPollFD cancelFd{};
    const bool cancellable = g_cancellable_make_pollfd(ctx.Cancellable(), &cancelFd);
    bool timedOut = false;
    bool ended = false;
    char buffer[kReadChunk];
    while (!(out.Done && err.Done)) {
        if (ctx.Cancelled()) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd fds[3] = {{out_, short(out.Done ? 0 : POLLIN), 0},
                         {err_, short(err.Done ? 0 : POLLIN), 0},
                         {cancellable ? cancelFd.fd : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 3, static_cast<int>(std::min<int64_t>(left, 1000)));
        if (ready < 0 && errno != EINTR) {
            ended = true;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Stream& s = i == 0 ? out : err;
            const ssize_t got = ::read(s.Fd, buffer, sizeof buffer);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) {
                ended = true;
                break;
            }
            s.Add(buffer, static_cast<size_t>(got));
        }
        if (ended || out.Overflow) break;
    }
    if (cancellable) g_cancellable_release_fd(ctx.Cancellable());

    if (!(out.Done && err.Done)) {
        // Whatever stopped the command leaves the process mid-way: it is not reused.
        kill();
        const std::string stderrText = err.Body();
        if (out.Overflow) return TooLargeError();
        if (timedOut) return TimedOutError(deadline - start);
        if (ended && !ctx.Cancelled()) {
            // Perl ends the whole process when it runs out of memory; the pool starts another.
            if (RanOutOfMemory(stderrText)) return OutOfMemoryError();
            return ExitError(-1, stderrText + (stderrText.empty() ? "" : "\n") + kEnded);
        }
        return CancelledError(stderrText);
    }
    std::string output = out.Body();
    const int64_t status = takeStatus(output);
    if (status == 0) return output;
    return ExitError(status, err.Body(), output);
}

}  // namespace detail

}  // namespace nimbrel::exiftool
