#pragma once
// Shared pieces of the benchmarks: generated inputs, a plain process runner
// for the baseline, and timing.
#include <chrono>
#include <string>
#include <vector>

namespace nimbrel::bench {

// A fresh folder under /tmp, removed at the end of the scope.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// `count` copies of a source-tree fixture named photo-0001.jpg, ...
std::vector<std::string> copiesOf(const std::string& fixture, const std::string& folder, int count);

// The baseline: runs a program with arguments, reads all of its output, waits.
// Returns the exit status.
int runPlain(const std::vector<std::string>& argv);

double secondsSince(std::chrono::steady_clock::time_point start);

// Command-line "--name=value" integers, with a default.
int intOption(int argc, char** argv, const std::string& name, int fallback);

}  // namespace nimbrel::bench
