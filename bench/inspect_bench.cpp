// Inspecting N generated JPEGs through Scan against the same reads as plain
// ExifTool processes. Usage: inspect_bench [--files=N] [--rounds=R]
#include <algorithm>
#include <cstdio>

#include "exiftool/locate.hpp"
#include "scanner/scan.hpp"
#include "support/bench_support.hpp"

using namespace nimbrel;

int main(int argc, char** argv) {
    const int files = bench::intOption(argc, argv, "files", 60);
    const int rounds = bench::intOption(argc, argv, "rounds", 3);
    auto exiftool = exiftool::Locate();
    if (!exiftool) {
        std::fprintf(stderr, "Error: %s\n", exiftool.message().c_str());
        return 1;
    }
    bench::ScratchDir dir;
    const auto paths = bench::copiesOf("photo.jpg", dir.path(), files);
    const auto engine = scanner::NewEngine(exiftool::NewRunner(*exiftool));
    std::printf("inspecting %d JPEGs, %d rounds, ExifTool at %s\n", files, rounds, exiftool->c_str());

    // Rounds alternate between the two, so both see the same warm caches.
    double ours = 0, plain = 0;
    std::vector<double> oursRounds, plainRounds;
    for (int r = 0; r < rounds; ++r) {
        auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < paths.size(); ++i) {
            const auto entry = engine.Scan(Context::Background(), "f" + std::to_string(i + 1), paths[i]);
            if (entry.Status != "sensitive_metadata_found") {
                std::fprintf(stderr, "unexpected status %s: %s\n", entry.Status.c_str(), entry.Error.c_str());
                return 1;
            }
        }
        oursRounds.push_back(bench::secondsSince(start));
        start = std::chrono::steady_clock::now();
        for (const auto& path : paths)
            if (bench::runPlain({*exiftool, "-json", "-G1", "-a", "-charset", "filename=utf8", path}) != 0) return 1;
        plainRounds.push_back(bench::secondsSince(start));
        std::printf("round %d: Scan %.2f s, plain %.2f s\n", r + 1, oursRounds.back(), plainRounds.back());
    }
    for (double s : oursRounds) ours += s;
    for (double s : plainRounds) plain += s;
    const double total = static_cast<double>(files) * rounds;
    std::printf("Scan: %.1f files/s\n", total / ours);
    std::printf("plain exiftool: %.1f files/s\n", total / plain);
    std::printf("inspect overhead ratio: %.3f\n", ours / plain);
    return 0;
}
