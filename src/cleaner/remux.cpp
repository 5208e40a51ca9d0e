#include "cleaner/remux.hpp"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "base/child_process.hpp"
#include "base/paths.hpp"
#include "base/strings.hpp"

namespace nimbrel::cleaner {

namespace {

constexpr const char* kNotInstalled = "ffmpeg is not installed: the video's timed metadata tracks cannot be removed";
constexpr const char* kFailed = "ffmpeg could not rewrite the video: ";

// The muxer for the output's extension: QuickTime and 3GP keep their own
// container, anything else (.mp4, .m4v) is written as MP4.
std::string muxerFor(const std::string& output) {
    const std::string ext = LowerExtension(output);
    if (ext == ".mov") return "mov";
    if (ext == ".3gp") return "3gp";
    return "mp4";
}

// The last line ffmpeg printed that holds more than white space: with
// "-v error" that line says why it stopped.
std::string lastLine(const std::string& text) {
    size_t end = text.size();
    while (end > 0) {
        const size_t start = text.rfind('\n', end - 1);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        std::string line = TrimSpace(std::string_view(text).substr(from, end - from));
        if (!line.empty()) return line;
        if (start == std::string::npos) break;
        end = start;
    }
    return {};
}

Error runError(const ChildOutcome& outcome, Clock::duration limit) {
    switch (outcome.End) {
        case ChildEnd::Exited: {
            const std::string reason = lastLine(outcome.Stderr);
            if (reason.empty())
                return MakeError(ErrorKind::ExitStatus,
                                 kFailed + std::string("it exited with code ") + std::to_string(outcome.ExitCode));
            return MakeError(ErrorKind::ExitStatus, kFailed + reason);
        }
        case ChildEnd::Cancelled:
            return MakeError(ErrorKind::Cancelled, "the video's rewrite was cancelled");
        case ChildEnd::TimedOut:
            return MakeError(ErrorKind::TimedOut, "ffmpeg timed out after " + SecondsText(limit) + " s");
        case ChildEnd::OutputTooLarge:
            return MakeError(ErrorKind::OutputTooLarge, kFailed + std::string("it printed too much"));
        case ChildEnd::Lost:
            break;
    }
    const std::string reason = lastLine(outcome.Stderr);
    return MakeError(ErrorKind::ExitStatus, kFailed + (reason.empty() ? std::string("it was killed") : reason));
}

}  // namespace

FfmpegTool FindFfmpeg() {
    FfmpegTool tool;
    if (const char* variable = std::getenv("NIMBREL_FFMPEG_PATH"); variable && *variable) {
        if (variable[0] == '/') tool.Path = variable;
        return tool;
    }
    // Like ExifTool, never from the program search path: a folder early in
    // it would choose the program that reads every video cleaned.
    for (const char* candidate : {"/usr/bin/ffmpeg", "/usr/local/bin/ffmpeg"})
        if (::access(candidate, X_OK) == 0) {
            tool.Path = candidate;
            break;
        }
    return tool;
}

Status RemoveDataTracks(const Context& ctx, const FfmpegTool& ffmpeg, const std::string& input,
                        const std::string& output, int64_t inputSize) {
    if (ffmpeg.Path.empty()) return MakeError(ErrorKind::SpawnFailed, kNotInstalled);
    // A "file:" prefix keeps a ':' in a name from reading as a protocol, and a
    // leading '-' from reading as an option.
    const std::vector<std::string> argv = {
        ffmpeg.Path, "-nostdin", "-v", "error",
        // Never over an existing file: ffmpeg refuses and exits.
        "-n", "-i", "file:" + input,
        // Every stream but the data streams, packets copied as they are.
        "-map", "0", "-map", "-0:d", "-c", "copy",
        // No file or stream metadata; the chapters (with their titles) rebuilt from the input's.
        "-map_metadata:g", "-1", "-map_metadata:s", "-1", "-map_chapters", "0",
        // No encoder tag, no dates of this run.
        "-fflags", "+bitexact", "-f", muxerFor(output), "file:" + output};

    // Only a file this run made may be removed after a failure: a name that
    // was taken before belongs to someone else, and ffmpeg refused it.
    struct stat st {};
    const bool existed = ::lstat(output.c_str(), &st) == 0;
    const auto start = Clock::now();
    auto deadline = start + ffmpeg.Limits.ForSize(inputSize);
    if (auto callers = ctx.Deadline(); callers && *callers < deadline) deadline = *callers;

    auto run = RunChild(ctx, argv, deadline, {ffmpeg.Limits.MaxStdout, ffmpeg.Limits.MaxStderr});
    if (!run)
        return MakeError(ErrorKind::SpawnFailed, "could not start ffmpeg at " + ffmpeg.Path + ": " + run.message());
    if (run->End == ChildEnd::Exited && run->ExitCode == 0) return {};
    if (!existed) ::unlink(output.c_str());
    return runError(*run, deadline - start);
}

}  // namespace nimbrel::cleaner
