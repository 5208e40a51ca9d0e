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

Error detail::exitError(int64_t code, std::string_view stderrText, std::string_view output) {
    if (code > 0 && TrimSpace(stderrText).empty() && !output.empty()) {
        if (const auto raw = ParseJSON(output)) {
            const std::string reason = TrimSpace(raw->Error);
            if (!reason.empty())
                return MakeError(ErrorKind::ExitStatus,
                                 "exiftool exited with code " + std::to_string(code) + ": " + reason);
        }
    }
    return MakeError(ErrorKind::ExitStatus, exitMessage(code, stderrText));
}

Error detail::cancelledError(std::string_view stderrText) {
    return MakeError(ErrorKind::Cancelled, exitMessage(-1, stderrText));
}

Error detail::timedOutError(Clock::duration limit) {
    return MakeError(ErrorKind::TimedOut, kTimedOut + secondsText(limit) + " s");
}

Error detail::tooLargeError() { return MakeError(ErrorKind::OutputTooLarge, kTooLarge); }

Error detail::outOfMemoryError() { return MakeError(ErrorKind::OutOfMemory, kTooLarge); }

Error detail::spawnError(const std::string& path, const GError* error) {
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

void detail::limitMemory() {
    const rlimit limit{kMemoryLimit, kMemoryLimit};
    ::setrlimit(RLIMIT_AS, &limit);
}

bool detail::ranOutOfMemory(std::string_view stderrText) {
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
    Exchange* owner = nullptr;
    GInputStream* stream = nullptr;  // owned by the subprocess
    size_t cap = 0;
    // Standard output past its cap ends the run; standard error past its cap
    // is read and dropped, so the child never blocks on a full pipe.
    bool overflowEndsRun = false;
    std::string text;
    bool eof = false;
    std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kReadChunk);
};

// State of one run's reads and wait, driven on a private main context. Every
// asynchronous call started counts in `pending`; the run returns only when
// all have finished, so no callback outlives this state.
struct Exchange {
    GCancellable* stop = nullptr;
    Pipe out, err;
    int pending = 0;
    bool exited = false;
    bool failed = false;  // a read failed for another reason than the stop
    bool tooLarge = false;
    bool timedOut = false;
};

void keep(Pipe& pipe, const char* data, size_t n) {
    if (pipe.text.size() + n > pipe.cap) {
        if (pipe.overflowEndsRun) {
            pipe.owner->tooLarge = true;
            g_cancellable_cancel(pipe.owner->stop);
            return;
        }
        n = pipe.cap - pipe.text.size();
    }
    // Grow by doubling, but never past the cap.
    if (pipe.text.capacity() < pipe.text.size() + n)
        pipe.text.reserve(std::min(pipe.cap, std::max(pipe.text.size() * 2, pipe.text.size() + n)));
    pipe.text.append(data, n);
}

void readNext(Pipe& pipe);

void onRead(GObject* source, GAsyncResult* result, gpointer data) {
    auto& pipe = *static_cast<Pipe*>(data);
    Exchange& ex = *pipe.owner;
    GError* error = nullptr;
    const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    if (n > 0) {
        keep(pipe, pipe.buffer.get(), static_cast<size_t>(n));
        if (!g_cancellable_is_cancelled(ex.stop)) {
            readNext(pipe);
            return;
        }
    } else if (n == 0) {
        pipe.eof = true;
    } else if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        ex.failed = true;
    }
    g_clear_error(&error);
    --ex.pending;
}

void readNext(Pipe& pipe) {
    g_input_stream_read_async(pipe.stream, pipe.buffer.get(), kReadChunk, G_PRIORITY_DEFAULT, pipe.owner->stop, onRead,
                              &pipe);
}

void onExited(GObject* source, GAsyncResult* result, gpointer data) {
    auto& ex = *static_cast<Exchange*>(data);
    ex.exited = g_subprocess_wait_finish(G_SUBPROCESS(source), result, nullptr);
    --ex.pending;
}

void cancelLocal(GCancellable*, gpointer local) { g_cancellable_cancel(G_CANCELLABLE(local)); }

constexpr guint kCancelWatchMs = 200;

struct CancelWatch {
    GCancellable* callers;
    GCancellable* local;
    GSubprocess* child;
};

// A stopped run whose reads still wait ends its child: the pipes close and
// every read finishes.
gboolean onCancelWatch(gpointer data) {
    auto& watch = *static_cast<CancelWatch*>(data);
    if (g_cancellable_is_cancelled(watch.callers)) g_cancellable_cancel(watch.local);
    if (g_cancellable_is_cancelled(watch.local)) g_subprocess_force_exit(watch.child);
    return G_SOURCE_CONTINUE;
}

gboolean onDeadline(gpointer data) {
    auto& ex = *static_cast<Exchange*>(data);
    ex.timedOut = true;
    g_cancellable_cancel(ex.stop);
    return G_SOURCE_REMOVE;
}

}  // namespace

Result<std::string> Runner::run(const Context& ctx, const std::vector<std::string>& args) const {
    return run(ctx, args, Limits.Base);
}

Result<std::string> Runner::run(const Context& ctx, const std::vector<std::string>& args, Clock::duration limit) const {
    // The few names a persistent process cannot be handed go to a process of their own.
    if (Processes && detail::StayOpenCanCarry(args)) return Processes->Run(ctx, args, limit, Limits);
    return runOnce(ctx, args, limit);
}

Result<std::string> Runner::runOnce(const Context& ctx, const std::vector<std::string>& args,
                                    Clock::duration limit) const {
    if (ctx.Cancelled()) return detail::cancelledError();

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
        launcher.get(), [](gpointer) { detail::limitMemory(); }, nullptr, nullptr);
    GObjectPtr<GSubprocess> proc(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &startError));
    if (!proc) {
        Error error = detail::spawnError(Path, startError);
        g_clear_error(&startError);
        return error;
    }

    // A per-run cancellable stops the reads on the caller's cancellation, the
    // deadline or too much output, without cancelling anything shared.
    GObjectPtr<GCancellable> local(g_cancellable_new());
    const gulong handler =
        g_cancellable_connect(ctx.Cancellable(), G_CALLBACK(cancelLocal), g_object_ref(local.get()), g_object_unref);
    Exchange ex;
    ex.stop = local.get();
    ex.out = {&ex, g_subprocess_get_stdout_pipe(proc.get()), Limits.MaxStdout, true};
    ex.err = {&ex, g_subprocess_get_stderr_pipe(proc.get()), Limits.MaxStderr, false};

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

    ex.pending = 3;
    readNext(ex.out);
    readNext(ex.err);
    g_subprocess_wait_async(proc.get(), local.get(), onExited, &ex);
    while (ex.pending > 0) g_main_context_iteration(scope.context(), TRUE);
    watcher.reset();
    timer.reset();
    g_cancellable_disconnect(ctx.Cancellable(), handler);

    // Only a run whose child exited and whose pipes were read to their end is whole.
    const bool complete = ex.exited && ex.out.eof && ex.err.eof && !ex.failed;
    if (!complete) {
        // Stopped early: end the child and reap it before returning.
        g_subprocess_force_exit(proc.get());
        g_subprocess_wait(proc.get(), nullptr, nullptr);
    }
    if (ex.tooLarge) return detail::tooLargeError();
    if (ex.timedOut) return detail::timedOutError(deadline - start);
    if (complete && g_subprocess_get_if_exited(proc.get())) {
        const int code = g_subprocess_get_exit_status(proc.get());
        if (code == 0) return std::move(ex.out.text);
        if (detail::ranOutOfMemory(ex.err.text)) return detail::outOfMemoryError();
        return detail::exitError(code, ex.err.text, ex.out.text);
    }
    // Otherwise cancelled, killed by a signal, or the exchange failed: no exit code.
    if (ctx.Cancelled()) return detail::cancelledError(ex.err.text);
    return detail::exitError(-1, ex.err.text);
}

Clock::duration Runner::limitFor(const std::string& path) const {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Limits.Base;
    return Limits.ForSize(st.st_size);
}

Result<std::string> Runner::ReadJSON(const Context& ctx, const std::string& path) const {
    return run(ctx, {"-json", "-G1", "-a", "-charset", "filename=utf8", PathArgument(path)}, limitFor(path));
}

Result<std::string> Runner::ReadWarnings(const Context& ctx, const std::string& path) const {
    return run(ctx, {"-json", "-a", "-G1:4", "-Warning", "-charset", "filename=utf8", PathArgument(path)},
               limitFor(path));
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
std::string OutputArgument(const std::string& path) {
    std::string out;
    for (const char c : PathArgument(path)) out += c == '%' ? std::string("%%c%t") : std::string(1, c);
    return out;
}

}  // namespace

Status Runner::WriteArgs(const Context& ctx, const std::string& source, const std::string& output,
                         const std::vector<std::string>& removalArgs) const {
    std::vector<std::string> args = removalArgs;
    args.insert(args.end(), {"-o", OutputArgument(output), "-charset", "filename=utf8", PathArgument(source)});
    if (auto out = run(ctx, args, limitFor(source)); !out) return out.error();
    return {};
}

Status Runner::WriteArgsInPlace(const Context& ctx, const std::string& path,
                                const std::vector<std::string>& removalArgs) const {
    std::vector<std::string> args = removalArgs;
    args.insert(args.end(), {"-overwrite_original", "-charset", "filename=utf8", PathArgument(path)});
    if (auto out = run(ctx, args, limitFor(path)); !out) return out.error();
    return {};
}

}  // namespace nimbrel::exiftool
