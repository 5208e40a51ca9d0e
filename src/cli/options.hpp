#pragma once
// The command line: what the user asked for, read with CLI11.
#include <optional>
#include <string>
#include <vector>

#include "model/records.hpp"

namespace nimbrel::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

enum class Command { Version, Inspect, Clean, Report };

struct InspectOptions {
    bool Json = false;
    bool Verbose = false;
};

struct CleanOptions {
    model::Profile Profile;
    std::vector<model::Category> Categories;  // in the order the window offers them
    bool PreserveTimestamps = false;
    std::string OutputFolder;  // absolute; empty when cleaning in place
    std::string Suffix;
    bool InPlace = false;
    bool KeepBackups = true;  // with InPlace: leave each backup beside its file
    bool Json = false;
};

struct ReportOptions {
    bool Csv = false;  // otherwise the privacy report in JSON
    std::string File;  // absolute
};

struct Invocation {
    Command Which = Command::Version;
    std::vector<std::string> Paths;  // absolute
    InspectOptions Inspect;
    CleanOptions Clean;
    ReportOptions Report;
};

// Either what to run, or the exit status when parsing already answered
// (help printed: 0; usage error reported on standard error: 2).
struct Parsed {
    std::optional<Invocation> ToRun;
    int ExitStatus = kExitOk;
};

// `settings` supplies the clean defaults, as the window takes them.
Parsed ParseCommandLine(int argc, const char* const* argv, const model::Settings& settings);

}  // namespace nimbrel::cli
