#pragma once
// Runs ExifTool: one child process per call, argument lists passed as lists.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.hpp"
#include "base/result.hpp"

typedef struct _GError GError;

namespace nimbrel::exiftool {

// Bounds on one run, so that a hung ExifTool or one printing without end
// costs one file's failure and never the program's time or memory.
struct RunLimits {
    // Time: Base plus PerMegabyte for each started megabyte of the file, at most Most.
    Clock::duration Base = std::chrono::seconds(60);
    Clock::duration PerMegabyte = std::chrono::seconds(1);
    Clock::duration Most = std::chrono::minutes(15);
    // Standard output past this ends the run; standard error past its cap is dropped.
    size_t MaxStdout = size_t{64} << 20;
    size_t MaxStderr = size_t{1} << 20;

    Clock::duration ForSize(int64_t bytes) const;
};

// The address space every ExifTool process may use. Perl holds a text several
// times over while it reads it: a file of 800 KB whose text inflates to 800 MB
// took 3.3 GB before the output cap could stop it. Past this limit Perl prints
// "Out of memory!" and dies (ErrorKind::OutOfMemory).
inline constexpr uint64_t kMemoryLimit = uint64_t{1} << 30;

namespace detail {
// Sets kMemoryLimit for the calling process (a lower hard limit stays). Called
// in the child between fork and exec (a GSubprocessLauncher's child setup),
// where it makes one system call.
void LimitMemory();
// Whether standard error says that Perl ran out of memory.
bool RanOutOfMemory(std::string_view stderrText);

// The errors of a failed run, in the words the user sees of every ExifTool
// failure; their kinds tell the code what happened.
//
// ExitStatus: the run ended with a failure, its exit code (-1 for none: a
// signal, a lost process) and standard error, said as PlainMessage does.
// ExifTool gives its reason for an empty or unreadable file only in its JSON
// (`output`, standard output), with nothing on standard error.
Error ExitError(int64_t code, std::string_view stderrText, std::string_view output = {});
// Cancelled: the caller's context stopped the run; worded as a run with no exit code.
Error CancelledError(std::string_view stderrText = {});
// TimedOut: "exiftool timed out after N s".
Error TimedOutError(Clock::duration limit);
// OutputTooLarge and OutOfMemory: both read "metadata too large".
Error TooLargeError();
Error OutOfMemoryError();
// SpawnFailed: "could not start ExifTool at PATH: REASON".
Error SpawnError(const std::string& path, const GError* error);
}  // namespace detail

// A path handed to ExifTool must never read as an option: ExifTool takes any
// argument that begins with "-" (or U+2212) as one, so relative paths get "./".
std::string PathArgument(const std::string& path);

class Pool;

struct Runner {
    std::string Path;
    RunLimits Limits;
    // Persistent processes that serve every run but the version query; without
    // them each run starts a process of its own.
    std::shared_ptr<Pool> Processes;

    // Each call on a file runs with the time limit for that file's size; the
    // caller's deadline still holds when it comes sooner. Reads answer
    // ExifTool's standard output.
    Result<std::string> ReadJson(const Context& ctx, const std::string& path) const;
    // Every warning ExifTool gives for the file, numbered as copies
    // ("ExifTool:Copy1:Warning", ...): ReadJson's output holds only the first.
    Result<std::string> ReadWarnings(const Context& ctx, const std::string& path) const;
    // The data embedded in the file's timed tracks as text, one tag per line
    // grouped as "[Doc3:Track3]": JSON keeps one value per name and sample,
    // which cannot count a track's fixes.
    Result<std::string> ReadEmbedded(const Context& ctx, const std::string& path) const;
    Result<std::string> Version(const Context& ctx) const;
    Status WriteArgs(const Context& ctx, const std::string& source, const std::string& output,
                     const std::vector<std::string>& removalArgs) const;
    // Passes -overwrite_original: otherwise ExifTool leaves an untracked
    // "NAME_original" copy (every tag included) beside the file.
    Status WriteArgsInPlace(const Context& ctx, const std::string& path,
                            const std::vector<std::string>& removalArgs) const;

    // A run on no file, limited to Limits.Base; its standard output.
    Result<std::string> Run(const Context& ctx, const std::vector<std::string>& args) const;
    Result<std::string> Run(const Context& ctx, const std::vector<std::string>& args, Clock::duration limit) const;

private:
    // Always a process of its own.
    Result<std::string> runOnce(const Context& ctx, const std::vector<std::string>& args, Clock::duration limit) const;
    // The time limit for a run on `path` (by its size; Limits.Base when it cannot be read).
    Clock::duration limitFor(const std::string& path) const;
};

}  // namespace nimbrel::exiftool
