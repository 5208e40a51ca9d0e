#pragma once
// Shared pieces of the benchmarks: a scratch folder, options, timing and the
// round-by-round comparison of Nimbrel with one ExifTool process.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace nimbrel::bench {

// A fresh folder under /tmp, removed at the end of the scope.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    // Empty when the folder could not be made.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

double secondsSince(std::chrono::steady_clock::time_point start);
double median(std::vector<double> values);

// "--name=N" options; every other argument is an error.
struct Options {
    int files = 200;
    int rounds = 5;
};
[[nodiscard]] Result<Options> ParseOptions(int argc, char** argv, Options defaults);

// One side of the comparison: runs one round (its untimed preparation
// included) and returns the timed seconds.
using RoundFunc = std::function<Result<double>(int round)>;

struct Medians {
    double nimbrel = 0;
    double batch = 0;
};

// A warm-up round of each side (printed, not counted), then `rounds` rounds
// whose order alternates, so machine drift falls on both sides; prints each
// round and returns the medians.
[[nodiscard]] Result<Medians> Alternate(int rounds, const RoundFunc& nimbrel, const RoundFunc& batch);

}  // namespace nimbrel::bench
