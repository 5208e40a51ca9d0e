#pragma once
// One run of a child program: its output read within caps, ended at a
// deadline or on the caller's cancel, and always reaped before the call
// returns. ExifTool's one-off runs and ffmpeg go through it.
#include <cstddef>
#include <string>
#include <vector>

#include "base/context.hpp"
#include "base/result.hpp"

typedef struct _GError GError;

namespace nimbrel {

// A run's time limit as its errors say it: whole seconds, or tenths when the
// limit is not whole ("60", "0.5").
std::string SecondsText(Clock::duration limit);

struct ChildLimits {
    // Standard output past this ends the run; standard error past its cap is
    // read and dropped, so the child never blocks on a full pipe.
    size_t MaxStdout = 0;
    size_t MaxStderr = 0;
};

enum class ChildEnd {
    Exited,          // the child exited and both pipes were read to their end
    Cancelled,       // the caller's context was cancelled (or expired) first
    TimedOut,        // the deadline passed
    OutputTooLarge,  // standard output passed its cap
    Lost,            // killed by a signal, or reading its output failed
};

struct ChildOutcome {
    ChildEnd End = ChildEnd::Lost;
    int ExitCode = -1;  // set only when End is Exited
    std::string Stdout, Stderr;
};

// Runs argv (argv[0] is the program's path) with no standard input, until it
// exits, `deadline` or the context's own deadline passes (the earlier one
// holds), the context is cancelled or standard output passes its cap. A
// cancelled or expired context starts nothing. childSetup, when given, runs in
// the child between fork and exec, where only async-signal-safe calls belong.
// A program that cannot be started gives ErrorKind::SpawnFailed whose message
// is the reason alone ("No such file or directory"): the caller names the program.
[[nodiscard]] Result<ChildOutcome> RunChild(const Context& ctx, const std::vector<std::string>& argv,
                                            Clock::time_point deadline, const ChildLimits& limits,
                                            void (*childSetup)() = nullptr);

// The reason a GLib spawn error gives, in the system's words for its errno
// value ("Permission denied") where it has one, else GLib's message.
std::string SpawnFailureReason(const GError* error);

}  // namespace nimbrel
