#pragma once
// The baseline's process runner: one child, both streams read to the end.
#include <string>
#include <vector>

#include "base/result.hpp"

namespace nimbrel::bench {

struct Captured {
    int status = -1;  // the exit code; -1 for a signal
    std::string out;
    std::string err;
};

// Runs argv[0] with the arguments; standard input is /dev/null.
[[nodiscard]] Result<Captured> RunCaptured(const std::vector<std::string>& argv);

}  // namespace nimbrel::bench
