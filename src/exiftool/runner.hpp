#pragma once
// Runs ExifTool: one child process per call, argument lists passed as lists.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.hpp"
#include "base/result.hpp"

namespace nimbrel::exiftool {

// Why a run failed.
enum class RunFailure {
    Exited,          // a non-zero exit, a signal, a cancellation or no start at all
    TimedOut,        // the run's time limit passed; the child was killed
    OutputTooLarge,  // standard output passed its cap; the child was killed
    OutOfMemory,     // ExifTool passed its memory limit (kMemoryLimit) and died
};

// A failed run; its message is what the user sees of every ExifTool failure.
struct RunError {
    std::vector<std::string> Args;
    int64_t ExitCode = -1;
    std::string Stderr;
    RunFailure Kind = RunFailure::Exited;
    // The time the run was given, for a run that timed out.
    Clock::duration Limit{};

    std::string Describe() const;
};

// Standard output of a run and, when it failed, why.
struct RunOutput {
    std::string Stdout;
    std::optional<RunError> Err;

    bool ok() const { return !Err.has_value(); }
};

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
// "Out of memory!" and dies (RunFailure::OutOfMemory).
inline constexpr uint64_t kMemoryLimit = uint64_t{1} << 30;

namespace detail {
// Sets kMemoryLimit for the calling process (a lower hard limit stays). Called
// in the child between fork and exec (a GSubprocessLauncher's child setup),
// where it makes one system call.
void limitMemory();
// Whether standard error says that Perl ran out of memory.
bool ranOutOfMemory(std::string_view stderrText);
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
    // caller's deadline still holds when it comes sooner.
    RunOutput ReadJSON(const Context& ctx, const std::string& path) const;
    // Every warning ExifTool gives for the file, numbered as copies
    // ("ExifTool:Copy1:Warning", ...): ReadJSON's output holds only the first.
    RunOutput ReadWarnings(const Context& ctx, const std::string& path) const;
    Result<std::string> Version(const Context& ctx) const;
    std::optional<RunError> WriteArgs(const Context& ctx, const std::string& source, const std::string& output,
                                      const std::vector<std::string>& removalArgs) const;
    // Passes -overwrite_original: otherwise ExifTool leaves an untracked
    // "NAME_original" copy (every tag included) beside the file.
    std::optional<RunError> WriteArgsInPlace(const Context& ctx, const std::string& path,
                                             const std::vector<std::string>& removalArgs) const;

    // A run on no file, limited to Limits.Base.
    RunOutput run(const Context& ctx, const std::vector<std::string>& args) const;
    RunOutput run(const Context& ctx, const std::vector<std::string>& args, Clock::duration limit) const;

private:
    // Always a process of its own.
    RunOutput runOnce(const Context& ctx, const std::vector<std::string>& args, Clock::duration limit) const;
    // The time limit for a run on `path` (by its size; Limits.Base when it cannot be read).
    Clock::duration limitFor(const std::string& path) const;
};

}  // namespace nimbrel::exiftool
