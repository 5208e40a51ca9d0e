#include "exiftool/runner.hpp"

#include <gio/gio.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include "base/gobject.hpp"
#include "base/strings.hpp"
#include "exiftool/parse.hpp"
#include "exiftool/pool.hpp"

namespace nimbrel::exiftool {

namespace {

constexpr const char* kTooLarge = "metadata too large";
constexpr const char* kTimedOut = "exiftool timed out after ";
constexpr int64_t kMegabyte = int64_t{1} << 20;
constexpr size_t kReadChunk = 64 * 1024;

// Whole seconds, or tenths when the limit is not whole.
std::string secondsText(Clock::duration d) {
    const int64_t tenths = (std::chrono::duration_cast<std::chrono::milliseconds>(d).count() + 50) / 100;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text;
}

std::string exitMessage(int64_t code, std::string_view stderrText) {
    const std::string trimmed = TrimSpace(stderrText);
    if (trimmed.empty()) return "exiftool exited with code " + std::to_string(code);
    return "exiftool exited with code " + std::to_string(code) + ": " + trimmed;
}

// The errno value a GLib spawn error stands for, or 0.
int spawnErrno(int code) {
    switch (code) {
        case G_SPAWN_ERROR_ACCES:
            return EACCES;
        case G_SPAWN_ERROR_PERM:
            return EPERM;
        case G_SPAWN_ERROR_TOO_BIG:
            return E2BIG;
        case G_SPAWN_ERROR_NOEXEC:
            return ENOEXEC;
        case G_SPAWN_ERROR_NAMETOOLONG:
            return ENAMETOOLONG;
        case G_SPAWN_ERROR_NOENT:
            return ENOENT;
        case G_SPAWN_ERROR_NOMEM:
            return ENOMEM;
        case G_SPAWN_ERROR_NOTDIR:
            return ENOTDIR;
        case G_SPAWN_ERROR_LOOP:
            return ELOOP;
        case G_SPAWN_ERROR_TXTBUSY:
            return ETXTBSY;
        case G_SPAWN_ERROR_IO:
            return EIO;
        case G_SPAWN_ERROR_NFILE:
            return ENFILE;
        case G_SPAWN_ERROR_MFILE:
            return EMFILE;
        case G_SPAWN_ERROR_INVAL:
            return EINVAL;
        case G_SPAWN_ERROR_ISDIR:
            return EISDIR;
        case G_SPAWN_ERROR_LIBBAD:
            return ELIBBAD;
        default:
            return 0;
    }
}

}  // namespace

Error detail::ExitError(int64_t code, std::string_view stderrText, std::string_view output) {
    if (code > 0 && TrimSpace(stderrText).empty() && !output.empty()) {
        if (const auto raw = ParseJson(output)) {
            const std::string reason = TrimSpace(raw->Error);
            if (!reason.empty())
                return MakeError(ErrorKind::ExitStatus,
                                 "exiftool exited with code " + std::to_string(code) + ": " + reason);
        }
    }
    return MakeError(ErrorKind::ExitStatus, exitMessage(code, stderrText));
}

Error detail::CancelledError(std::string_view stderrText) {
    return MakeError(ErrorKind::Cancelled, exitMessage(-1, stderrText));
}

Error detail::TimedOutError(Clock::duration limit) {
    return MakeError(ErrorKind::TimedOut, kTimedOut + secondsText(limit) + " s");
}

Error detail::TooLargeError() { return MakeError(ErrorKind::OutputTooLarge, kTooLarge); }

Error detail::OutOfMemoryError() { return MakeError(ErrorKind::OutOfMemory, kTooLarge); }

Error detail::SpawnError(const std::string& path, const GError* error) {
    std::string reason = error ? error->message : "unknown error";
    if (error && error->domain == G_SPAWN_ERROR)
        if (const int err = spawnErrno(error->code); err != 0) reason = std::strerror(err);
    return MakeError(ErrorKind::SpawnFailed, "could not start ExifTool at " + path + ": " + reason);
}

Clock::duration RunLimits::ForSize(int64_t bytes) const {
    const int64_t megabytes = bytes > 0 ? bytes / kMegabyte + (bytes % kMegabyte != 0) : 0;
    // Compared before multiplying, so a huge size cannot overflow.
    if (Base >= Most) return Most;
    if (PerMegabyte.count() > 0 && megabytes > (Most - Base) / PerMegabyte) return Most;
    return Base + PerMegabyte * megabytes;
}

void detail::LimitMemory() {
    const rlimit limit{kMemoryLimit, kMemoryLimit};
    ::setrlimit(RLIMIT_AS, &limit);
}

bool detail::RanOutOfMemory(std::string_view stderrText) {
    // Perl's words: "Out of memory!", or "Out of memory in perl:..." in later versions.
    constexpr std::string_view kOutOfMemory = "Out of memory";
    for (size_t start = 0; start < stderrText.size();) {
        if (stderrText.substr(start, kOutOfMemory.size()) == kOutOfMemory) return true;
        const size_t end = stderrText.find('\n', start);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return false;
}

std::string PathArgument(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    return "./" + path;
}

namespace {

struct Exchange;

// One of the child's output pipes, read a chunk at a time into at most `cap` bytes.
struct Pipe {
    Exchange* Owner = nullptr;
    GInputStream* Stream = nullptr;  // owned by the subprocess
    size_t Cap = 0;
    // Standard output past its cap ends the run; standard error past its cap
    // is read and dropped, so the child never blocks on a full pipe.
    bool OverflowEndsRun = false;
    std::string Text;
    bool Eof = false;
    std::unique_ptr<char[]> Buffer = std::make_unique<char[]>(kReadChunk);
};

// State of one run's reads and wait, driven on a private main context. Every
// asynchronous call started counts in `pending`; the run returns only when
// all have finished, so no callback outlives this state.
struct Exchange {
    GCancellable* Stop = nullptr;
    Pipe Out, Err;
    int Pending = 0;
    bool Exited = false;
    bool Failed = false;  // a read failed for another reason than the stop
    bool TooLarge = false;
    bool TimedOut = false;
};

void keep(Pipe& pipe, const char* data, size_t n) {
    if (pipe.Text.size() + n > pipe.Cap) {
        if (pipe.OverflowEndsRun) {
            pipe.Owner->TooLarge = true;
            g_cancellable_cancel(pipe.Owner->Stop);
            return;
        }
        n = pipe.Cap - pipe.Text.size();
    }
    // Grow by doubling, but never past the cap.
    if (pipe.Text.capacity() < pipe.Text.size() + n)
        pipe.Text.reserve(std::min(pipe.Cap, std::max(pipe.Text.size() * 2, pipe.Text.size() + n)));
    pipe.Text.append(data, n);
}

void readNext(Pipe& pipe);

void onRead(GObject* source, GAsyncResult* result, gpointer data) {
    auto& pipe = *static_cast<Pipe*>(data);
    Exchange& ex = *pipe.Owner;
    GError* error = nullptr;
    const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    if (n > 0) {
        keep(pipe, pipe.Buffer.get(), static_cast<size_t>(n));
        if (!g_cancellable_is_cancelled(ex.Stop)) {
            readNext(pipe);
            return;
        }
    } else if (n == 0) {
        pipe.Eof = true;
    } else if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        ex.Failed = true;
    }
    g_clear_error(&error);
    --ex.Pending;
}

void readNext(Pipe& pipe) {
    g_input_stream_read_async(pipe.Stream, pipe.Buffer.get(), kReadChunk, G_PRIORITY_DEFAULT, pipe.Owner->Stop, onRead,
                              &pipe);
}

void onExited(GObject* source, GAsyncResult* result, gpointer data) {
    auto& ex = *static_cast<Exchange*>(data);
    ex.Exited = g_subprocess_wait_finish(G_SUBPROCESS(source), result, nullptr);
    --ex.Pending;
}

void cancelLocal(GCancellable*, gpointer local) { g_cancellable_cancel(G_CANCELLABLE(local)); }

constexpr guint kCancelWatchMs = 200;

struct CancelWatch {
    GCancellable* Callers;
    GCancellable* Local;
    GSubprocess* Child;
};

// A stopped run whose reads still wait ends its child: the pipes close and
// every read finishes.
gboolean onCancelWatch(gpointer data) {
    auto& watch = *static_cast<CancelWatch*>(data);
    if (g_cancellable_is_cancelled(watch.Callers)) g_cancellable_cancel(watch.Local);
    if (g_cancellable_is_cancelled(watch.Local)) g_subprocess_force_exit(watch.Child);
    return G_SOURCE_CONTINUE;
}

gboolean onDeadline(gpointer data) {
    auto& ex = *static_cast<Exchange*>(data);
    ex.TimedOut = true;
    g_cancellable_cancel(ex.Stop);
    return G_SOURCE_REMOVE;
}

}  // namespace

Result<std::string> Runner::Run(const Context& ctx, const std::vector<std::string>& args) const {
    return Run(ctx, args, Limits.Base);
}

Result<std::string> Runner::Run(const Context& ctx, const std::vector<std::string>& args, Clock::duration limit) const {
    // The few names a persistent process cannot be handed go to a process of their own.
    if (Processes && detail::StayOpenCanCarry(args)) return Processes->Run(ctx, args, limit, Limits);
    return runOnce(ctx, args, limit);
}

Result<std::string> Runner::runOnce(const Context& ctx, const std::vector<std::string>& args,
                                    Clock::duration limit) const {
    if (ctx.Cancelled()) return detail::CancelledError();

    std::vector<const char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(Path.c_str());
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);

    // The run's own limit and the caller's deadline: the earlier one holds.
    const auto start = Clock::now();
    auto deadline = start + limit;
    if (auto callers = ctx.Deadline(); callers && *callers < deadline) deadline = *callers;

    GError* startError = nullptr;
    GObjectPtr<GSubprocessLauncher> launcher(
        g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
    g_subprocess_launcher_set_child_setup(
        launcher.get(), [](gpointer) { detail::LimitMemory(); }, nullptr, nullptr);
    GObjectPtr<GSubprocess> proc(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &startError));
    if (!proc) {
        Error error = detail::SpawnError(Path, startError);
        g_clear_error(&startError);
        return error;
    }

    // A per-run cancellable stops the reads on the caller's cancellation, the
    // deadline or too much output, without cancelling anything shared.
    GObjectPtr<GCancellable> local(g_cancellable_new());
    const gulong handler =
        g_cancellable_connect(ctx.Cancellable(), G_CALLBACK(cancelLocal), g_object_ref(local.get()), g_object_unref);
    Exchange ex;
    ex.Stop = local.get();
    ex.Out = {&ex, g_subprocess_get_stdout_pipe(proc.get()), Limits.MaxStdout, true};
    ex.Err = {&ex, g_subprocess_get_stderr_pipe(proc.get()), Limits.MaxStderr, false};

    MainContextScope scope;
    // Rounded up, so the timer never fires before the caller's context counts as expired.
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    SourcePtr timer(g_timeout_source_new(
        static_cast<guint>(std::clamp<int64_t>(remaining.count(), 0, std::numeric_limits<guint>::max()))));
    g_source_set_callback(timer.get(), onDeadline, &ex, nullptr);
    g_source_attach(timer.get(), scope.context());
    // GLib 2.74 can lose the wake-up of a cancellation that comes from another
    // thread while a read waits (seen once in a hundred sanitizer runs: the
    // cancelled run went on for its child's whole minute); a look every 200 ms
    // makes such a loss cost that much, never the whole run.
    CancelWatch watch{ctx.Cancellable(), local.get(), proc.get()};
    SourcePtr watcher(g_timeout_source_new(kCancelWatchMs));
    g_source_set_callback(watcher.get(), onCancelWatch, &watch, nullptr);
    g_source_attach(watcher.get(), scope.context());

    ex.Pending = 3;
    readNext(ex.Out);
    readNext(ex.Err);
    g_subprocess_wait_async(proc.get(), local.get(), onExited, &ex);
    while (ex.Pending > 0) g_main_context_iteration(scope.context(), TRUE);
    watcher.reset();
    timer.reset();
    g_cancellable_disconnect(ctx.Cancellable(), handler);

    // Only a run whose child exited and whose pipes were read to their end is whole.
    const bool complete = ex.Exited && ex.Out.Eof && ex.Err.Eof && !ex.Failed;
    if (!complete) {
        // Stopped early: end the child and reap it before returning.
        g_subprocess_force_exit(proc.get());
        g_subprocess_wait(proc.get(), nullptr, nullptr);
    }
    if (ex.TooLarge) return detail::TooLargeError();
    if (ex.TimedOut) return detail::TimedOutError(deadline - start);
    if (complete && g_subprocess_get_if_exited(proc.get())) {
        const int code = g_subprocess_get_exit_status(proc.get());
        if (code == 0) return std::move(ex.Out.Text);
        if (detail::RanOutOfMemory(ex.Err.Text)) return detail::OutOfMemoryError();
        return detail::ExitError(code, ex.Err.Text, ex.Out.Text);
    }
    // Otherwise cancelled, killed by a signal, or the exchange failed: no exit code.
    if (ctx.Cancelled()) return detail::CancelledError(ex.Err.Text);
    return detail::ExitError(-1, ex.Err.Text);
}

Clock::duration Runner::limitFor(const std::string& path) const {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Limits.Base;
    return Limits.ForSize(st.st_size);
}

Result<std::string> Runner::ReadJson(const Context& ctx, const std::string& path) const {
    return Run(ctx, {"-json", "-G1", "-a", "-charset", "filename=utf8", PathArgument(path)}, limitFor(path));
}

Result<std::string> Runner::ReadWarnings(const Context& ctx, const std::string& path) const {
    return Run(ctx, {"-json", "-a", "-G1:4", "-Warning", "-charset", "filename=utf8", PathArgument(path)},
               limitFor(path));
}

Result<std::string> Runner::ReadEmbedded(const Context& ctx, const std::string& path) const {
    return Run(ctx, {"-ee", "-a", "-G3:1", "-s", "-charset", "filename=utf8", PathArgument(path)}, limitFor(path));
}

Result<std::string> Runner::Version(const Context& ctx) const {
    auto out = runOnce(ctx, {"-ver"}, Limits.Base);
    if (!out) return out.error();
    return TrimSpace(*out);
}

namespace {

// ExifTool reads the -o value as a file name format, in two passes: "%d",
// "%f", "%e" and the like first, then "%c" (a copy number); 12.57 has no
// escape for "%" there ("%%d" still expands). Each "%" is written "%%c%t": the
// first pass drops "%t" (a tag name, empty here), the second drops "%c" (empty
// while the file does not exist, which a fresh temporary never does).
std::string outputArgument(const std::string& path) {
    std::string out;
    for (const char c : PathArgument(path)) out += c == '%' ? std::string("%%c%t") : std::string(1, c);
    return out;
}

}  // namespace

Status Runner::WriteArgs(const Context& ctx, const std::string& source, const std::string& output,
                         const std::vector<std::string>& removalArgs) const {
    std::vector<std::string> args = removalArgs;
    args.insert(args.end(), {"-o", outputArgument(output), "-charset", "filename=utf8", PathArgument(source)});
    if (auto out = Run(ctx, args, limitFor(source)); !out) return out.error();
    return {};
}

Status Runner::WriteArgsInPlace(const Context& ctx, const std::string& path,
                                const std::vector<std::string>& removalArgs) const {
    std::vector<std::string> args = removalArgs;
    args.insert(args.end(), {"-overwrite_original", "-charset", "filename=utf8", PathArgument(path)});
    if (auto out = Run(ctx, args, limitFor(path)); !out) return out.error();
    return {};
}

}  // namespace nimbrel::exiftool
