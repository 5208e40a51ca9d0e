#include "exiftool/runner.hpp"

#include <gio/gio.h>

#include <memory>

#include "base/gobject.hpp"
#include "base/strings.hpp"

namespace nimbrel::exiftool {

std::string RunError::Error() const {
    const std::string trimmed = TrimSpace(Stderr);
    if (trimmed.empty()) return "exiftool exited with code " + std::to_string(ExitCode);
    return "exiftool exited with code " + std::to_string(ExitCode) + ": " + trimmed;
}

std::string PathArgument(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    return "./" + path;
}

Runner NewRunner(std::string path) { return Runner{std::move(path)}; }

namespace {

// State of one asynchronous communicate call, driven on a private main context.
struct Exchange {
    bool done = false;
    GBytes* out = nullptr;
    GBytes* err = nullptr;
    GError* error = nullptr;

    ~Exchange() {
        if (out) g_bytes_unref(out);
        if (err) g_bytes_unref(err);
        if (error) g_error_free(error);
    }
};

void onCommunicated(GObject* source, GAsyncResult* result, gpointer data) {
    auto* ex = static_cast<Exchange*>(data);
    g_subprocess_communicate_finish(G_SUBPROCESS(source), result, &ex->out, &ex->err, &ex->error);
    ex->done = true;
}

void cancelLocal(GCancellable*, gpointer local) { g_cancellable_cancel(G_CANCELLABLE(local)); }

gboolean onDeadline(gpointer local) {
    g_cancellable_cancel(G_CANCELLABLE(local));
    return G_SOURCE_REMOVE;
}

std::string bytesText(GBytes* bytes) {
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return std::string(data ? data : "", size);
}

}  // namespace

RunOutput Runner::run(const Context& ctx, const std::vector<std::string>& args) const {
    RunOutput result;
    auto fail = [&](int64_t code, std::string err) {
        result.Err = RunError{args, code, std::move(err)};
        return result;
    };
    if (ctx.Cancelled()) return fail(-1, "");

    std::vector<const char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(Path.c_str());
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);

    GError* spawnError = nullptr;
    GObjectPtr<GSubprocess> proc(g_subprocess_newv(
        argv.data(), GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
        &spawnError));
    if (!proc) {
        g_clear_error(&spawnError);
        return fail(-1, "");
    }

    // A per-run cancellable fires on the caller's cancellation or its deadline,
    // without cancelling anything shared.
    GObjectPtr<GCancellable> local(g_cancellable_new());
    const gulong handler = g_cancellable_connect(ctx.Cancellable(), G_CALLBACK(cancelLocal),
                                                 g_object_ref(local.get()), g_object_unref);
    MainContextScope scope;
    SourcePtr timer;
    if (auto deadline = ctx.Deadline()) {
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
        timer.reset(g_timeout_source_new(static_cast<guint>(std::max<int64_t>(0, remaining.count()))));
        g_source_set_callback(timer.get(), onDeadline, local.get(), nullptr);
        g_source_attach(timer.get(), scope.context());
    }

    Exchange ex;
    g_subprocess_communicate_async(proc.get(), nullptr, local.get(), onCommunicated, &ex);
    while (!ex.done) g_main_context_iteration(scope.context(), TRUE);
    if (timer) g_source_destroy(timer.get());
    g_cancellable_disconnect(ctx.Cancellable(), handler);

    if (ex.error) {
        // Cancelled or broken pipes: end the child and reap it before returning.
        g_subprocess_force_exit(proc.get());
        g_subprocess_wait(proc.get(), nullptr, nullptr);
    }
    result.Stdout = bytesText(ex.out);
    if (ex.error == nullptr && g_subprocess_get_if_exited(proc.get())) {
        const int code = g_subprocess_get_exit_status(proc.get());
        if (code == 0) return result;
        return fail(code, bytesText(ex.err));
    }
    // Killed by a signal, or the exchange failed: no exit code.
    return fail(-1, bytesText(ex.err));
}

RunOutput Runner::ReadJSON(const Context& ctx, const std::string& path) const {
    return run(ctx, {"-json", "-G1", "-a", "-charset", "filename=utf8", PathArgument(path)});
}

Result<std::string> Runner::Version(const Context& ctx) const {
    auto out = run(ctx, {"-ver"});
    if (!out.ok()) return MakeError(out.Err->Error());
    return TrimSpace(out.Stdout);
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

std::optional<RunError> Runner::WriteArgs(const Context& ctx, const std::string& source, const std::string& output,
                                          const std::vector<std::string>& removalArgs) const {
    std::vector<std::string> args = removalArgs;
    args.insert(args.end(), {"-o", OutputArgument(output), "-charset", "filename=utf8", PathArgument(source)});
    return run(ctx, args).Err;
}

std::optional<RunError> Runner::WriteArgsInPlace(const Context& ctx, const std::string& path,
                                                 const std::vector<std::string>& removalArgs) const {
    std::vector<std::string> args = removalArgs;
    args.insert(args.end(), {"-overwrite_original", "-charset", "filename=utf8", PathArgument(path)});
    return run(ctx, args).Err;
}

}  // namespace nimbrel::exiftool
