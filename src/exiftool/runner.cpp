#include "exiftool/runner.hpp"

#include <sys/resource.h>
#include <sys/stat.h>

#include "base/child_process.hpp"
#include "base/strings.hpp"
#include "exiftool/parse.hpp"
#include "exiftool/plain_message.hpp"
#include "exiftool/pool.hpp"

namespace nimbrel::exiftool {

namespace {

constexpr const char* kTooLarge = "metadata too large";
constexpr const char* kTimedOut = "exiftool timed out after ";
constexpr int64_t kMegabyte = int64_t{1} << 20;

std::string exitMessage(int64_t code, std::string_view stderrText) {
    const std::string trimmed = TrimSpace(stderrText);
    if (trimmed.empty()) return "exiftool exited with code " + std::to_string(code);
    return "exiftool exited with code " + std::to_string(code) + ": " + trimmed;
}

}  // namespace

Error detail::ExitError(int64_t code, std::string_view stderrText, std::string_view output) {
    std::string printed(stderrText);
    // ExifTool gives the reason for an empty or unreadable file in its JSON only.
    if (code > 0 && ExifToolWords(stderrText).empty() && !output.empty())
        if (const auto raw = ParseJson(output); raw && !TrimSpace(raw->Error).empty()) printed = raw->Error;
    return MakeError(ErrorKind::ExitStatus, PlainMessage(printed, code));
}

Error detail::CancelledError(std::string_view stderrText) {
    return MakeError(ErrorKind::Cancelled, exitMessage(-1, stderrText));
}

Error detail::TimedOutError(Clock::duration limit) {
    return MakeError(ErrorKind::TimedOut, kTimedOut + SecondsText(limit) + " s");
}

Error detail::TooLargeError() { return MakeError(ErrorKind::OutputTooLarge, kTooLarge); }

Error detail::OutOfMemoryError() { return MakeError(ErrorKind::OutOfMemory, kTooLarge); }

Error detail::SpawnError(const std::string& path, const GError* error) {
    return MakeError(ErrorKind::SpawnFailed, "could not start ExifTool at " + path + ": " + SpawnFailureReason(error));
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
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.push_back(Path);
    argv.insert(argv.end(), args.begin(), args.end());

    // The run's own limit and the caller's deadline: the earlier one holds.
    const auto start = Clock::now();
    auto deadline = start + limit;
    if (auto callers = ctx.Deadline(); callers && *callers < deadline) deadline = *callers;

    auto run = RunChild(ctx, argv, deadline, {Limits.MaxStdout, Limits.MaxStderr}, detail::LimitMemory);
    if (!run) return MakeError(ErrorKind::SpawnFailed, "could not start ExifTool at " + Path + ": " + run.message());
    ChildOutcome& outcome = *run;
    switch (outcome.End) {
        case ChildEnd::OutputTooLarge:
            return detail::TooLargeError();
        case ChildEnd::TimedOut:
            return detail::TimedOutError(deadline - start);
        case ChildEnd::Exited:
            if (outcome.ExitCode == 0) return std::move(outcome.Stdout);
            if (detail::RanOutOfMemory(outcome.Stderr)) return detail::OutOfMemoryError();
            return detail::ExitError(outcome.ExitCode, outcome.Stderr, outcome.Stdout);
        case ChildEnd::Cancelled:
            return detail::CancelledError(outcome.Stderr);
        case ChildEnd::Lost:
            break;
    }
    // Killed by a signal, or the exchange failed: no exit code.
    return detail::ExitError(-1, outcome.Stderr);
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
