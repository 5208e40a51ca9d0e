/*
 * Gives the benchmarks their scratch folder, their option parsing and the loop that times two
 * sides against each other. The loop runs both sides in every round, swaps which goes first, and
 * reduces the counted times to medians. A failure on either side ends it at once with that side's
 * error.
 */
#include "support/bench_support.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace nimbrel::bench {

ScratchDir::ScratchDir() {
    std::string tmpl = "/tmp/nimbrel-bench-XXXXXX";
    // mkdtemp replaces the X's in place, hence the writable string. On failure path_ stays empty,
    // and the destructor then removes nothing.
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    // For an even count the two middle values are averaged: 1, 2, 4, 9 gives mid = 2 and (2 + 4) /
    // 2 = 3.
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

Result<Options> ParseOptions(int argc, char** argv, Options options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        char* end = nullptr;
        const long value = eq == std::string::npos ? 0 : std::strtol(arg.c_str() + eq + 1, &end, 10);
        // The test for "=" comes first because end is still null without one. "--files=" and
        // "--files=12x" fail on end, and the upper bound keeps the casts to int below in range.
        if (eq == std::string::npos || end == arg.c_str() + eq + 1 || *end != '\0' || value <= 0 || value > 100000)
            return MakeError("bad argument \"" + arg + "\"");
        if (name == "--files") {
            options.files = static_cast<int>(value);
        } else if (name == "--rounds") {
            options.rounds = static_cast<int>(value);
        } else {
            return MakeError("unknown option \"" + name + "\"");
        }
    }
    return options;
}

Result<Medians> Alternate(int rounds, const RoundFunc& nimbrel, const RoundFunc& batch) {
    std::vector<double> ours, theirs;
    for (int round = 0; round <= rounds; ++round) {
        // Round 0 warms both sides up: the page cache, and Nimbrel's processes.
        const bool batchFirst = round % 2 == 0 && round > 0;
        double times[2] = {0, 0};  // Nimbrel, batch
        for (int step = 0; step < 2; ++step) {
            // In round 1 batchFirst is false, so step 0 runs Nimbrel; in round 2 it is true, so
            // step 0 runs the batch. Step 1 takes the other side.
            const bool isBatch = (step == 0) == batchFirst;
            auto seconds = isBatch ? batch(round) : nimbrel(round);
            if (!seconds) return MakeError(std::string(isBatch ? "batch" : "Nimbrel") + ": " + seconds.message());
            times[isBatch ? 1 : 0] = *seconds;
        }
        if (round == 0) {
            std::printf("warm-up (not counted): Nimbrel %.2f s, batch %.2f s\n", times[0], times[1]);
        } else {
            ours.push_back(times[0]);
            theirs.push_back(times[1]);
            std::printf("round %d: Nimbrel %.2f s, batch %.2f s (%s first)\n", round, times[0], times[1],
                        batchFirst ? "batch" : "Nimbrel");
        }
        std::fflush(stdout);
    }
    return Medians{median(ours), median(theirs)};
}

}  // namespace nimbrel::bench
