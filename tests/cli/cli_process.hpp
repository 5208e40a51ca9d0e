#pragma once
// Runs the built nimbrel-cli as a child process, with a time limit.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nimbrel::testing {

struct CliRun {
    int status = -1;  // exit status, or 128 + the signal that ended it
    bool timedOut = false;
    std::string out;
    std::string err;
};

struct CliOptions {
    // Another copy of the program to run instead of the built one.
    std::string program;
    // Variables to set (a value) or remove (nullopt) in the child's environment.
    std::map<std::string, std::optional<std::string>> env;
    std::string cwd;
    std::chrono::seconds timeout{90};
    // Standard error on a pseudo-terminal instead of a pipe.
    bool stderrTerminal = false;
    // File modes hold for the child even when the tests run as root: it
    // starts without root's power to read and search any folder.
    bool honourModes = false;
    // Called about every 20 ms while the child runs, with what it printed so far.
    std::function<void(pid_t pid, const std::string& out, const std::string& err)> whileRunning;
};

// A child that overruns the limit is killed and reported as timed out.
CliRun RunCli(const std::vector<std::string>& args, const CliOptions& options = {});

// The lines of a text, without their line feeds.
std::vector<std::string> Lines(const std::string& text);

}  // namespace nimbrel::testing
