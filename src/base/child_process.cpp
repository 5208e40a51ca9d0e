#include "base/child_process.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include "base/gobject.hpp"

namespace nimbrel {

std::string SecondsText(Clock::duration limit) {
    const int64_t tenths = (std::chrono::duration_cast<std::chrono::milliseconds>(limit).count() + 50) / 100;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text;
}

namespace {

constexpr size_t kReadChunk = 64 * 1024;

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

// GLib hands the child setup a data pointer: it points at the caller's
// function pointer, which the forked child sees at the same address.
void runChildSetup(gpointer setup) { (*static_cast<void (**)()>(setup))(); }

}  // namespace

std::string SpawnFailureReason(const GError* error) {
    if (!error) return "unknown error";
    if (error->domain == G_SPAWN_ERROR)
        if (const int err = spawnErrno(error->code); err != 0) return std::strerror(err);
    return error->message;
}

Result<ChildOutcome> RunChild(const Context& ctx, const std::vector<std::string>& argv, Clock::time_point deadline,
                              const ChildLimits& limits, void (*childSetup)()) {
    if (ctx.Cancelled()) return ChildOutcome{ChildEnd::Cancelled};
    if (auto callers = ctx.Deadline(); callers && *callers < deadline) deadline = *callers;

    std::vector<const char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(a.c_str());
    args.push_back(nullptr);

    GError* startError = nullptr;
    GObjectPtr<GSubprocessLauncher> launcher(
        g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
    if (childSetup) g_subprocess_launcher_set_child_setup(launcher.get(), runChildSetup, &childSetup, nullptr);
    GObjectPtr<GSubprocess> proc(g_subprocess_launcher_spawnv(launcher.get(), args.data(), &startError));
    if (!proc) {
        Error error = MakeError(ErrorKind::SpawnFailed, SpawnFailureReason(startError));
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
    ex.Out = {&ex, g_subprocess_get_stdout_pipe(proc.get()), limits.MaxStdout, true};
    ex.Err = {&ex, g_subprocess_get_stderr_pipe(proc.get()), limits.MaxStderr, false};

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
    ChildOutcome outcome;
    outcome.Stdout = std::move(ex.Out.Text);
    outcome.Stderr = std::move(ex.Err.Text);
    if (ex.TooLarge) {
        outcome.End = ChildEnd::OutputTooLarge;
    } else if (ex.TimedOut) {
        outcome.End = ChildEnd::TimedOut;
    } else if (complete && g_subprocess_get_if_exited(proc.get())) {
        outcome.End = ChildEnd::Exited;
        outcome.ExitCode = g_subprocess_get_exit_status(proc.get());
    } else if (ctx.Cancelled()) {
        outcome.End = ChildEnd::Cancelled;
    } else {
        // Killed by a signal, or the exchange failed: no exit code.
        outcome.End = ChildEnd::Lost;
    }
    return outcome;
}

}  // namespace nimbrel
