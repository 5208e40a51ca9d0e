// Inspecting generated files: App::AddPaths of every file against one
// ExifTool process reading them all (`exiftool -json -G1 -a FILES...`), in
// the same run, on the same files. The last line is the ratio of the medians.
//
// Usage: inspect_bench [--files=200] [--rounds=5]
#include <chrono>
#include <cstdio>

#include "app/app.hpp"
#include "exiftool/locate.hpp"
#include "exiftool/pool.hpp"
#include "model/json_read.hpp"
#include "support/bench_support.hpp"
#include "support/process.hpp"
#include "support/sample_files.hpp"

using namespace nimbrel;

namespace {

// Every file queued, none with an error.
Status checkQueued(const app::Added& added, size_t expected) {
    // The count is compared first because a short list could pass the loop below without a single
    // error; an entry marked as failed still counts towards the size, so the loop is needed too.
    if (added.Files.size() != expected)
        return MakeError("queued " + std::to_string(added.Files.size()) + " of " + std::to_string(expected));
    for (const auto& entry : added.Files)
        if (entry->Status == model::file_status::kError) return MakeError(entry->Name + ": " + entry->Error);
    return {};
}

// The batch printed one record per file.
Status checkRead(const Result<bench::Captured>& done, size_t expected) {
    if (!done) return done.error();
    if (done->status != 0) return MakeError("exit " + std::to_string(done->status) + ": " + done->err);
    auto json = model::ParseJsonText(done->out);
    // The tests before size() guard it: output that does not parse or is not an array fails here
    // and is reported as 0 records, as in "read 0 records of 200".
    if (!json || !json->is_array() || json->size() != expected)
        return MakeError("read " + std::to_string(json && json->is_array() ? json->size() : 0) + " records of " +
                         std::to_string(expected));
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    auto options = bench::ParseOptions(argc, argv, {.files = 200, .rounds = 5});
    if (!options) {
        std::fprintf(stderr, "%s\nusage: inspect_bench [--files=N] [--rounds=N]\n", options.message().c_str());
        return 2;
    }
    // Declared before the app, so it is destroyed after it: the folder with the samples goes only
    // once the app is gone.
    bench::ScratchDir work;
    const auto prepared = bench::PrepareSamples(work, options->files);
    if (!prepared) return 1;
    const auto& [exiftool, samples] = *prepared;
    const auto& paths = samples.paths;
    std::printf("inspect_bench: %zu files (%s), %.1f MB, in %s\n", paths.size(), samples.mix.c_str(),
                samples.bytes / 1e6, work.path().c_str());
    std::printf("ExifTool %s; Nimbrel pool of %d processes; %d rounds after a warm-up\n", exiftool.c_str(),
                exiftool::PoolSize(), options->rounds);
    std::fflush(stdout);

    app::App nimbrel;
    // An empty observer is enough, since AddPaths returns its entries directly and no round waits
    // for an event.
    nimbrel.Startup({}, Context::Background());

    const auto nimbrelRound = [&](int) -> Result<double> {
        // Emptied before the clock starts, so each round queues the paths into an empty list and
        // the clearing is not part of the time.
        nimbrel.ClearFiles();
        const auto start = std::chrono::steady_clock::now();
        auto added = nimbrel.AddPaths(paths);
        const double seconds = bench::secondsSince(start);
        if (!added) return added.error();
        if (Status st = checkQueued(*added, paths.size()); !st) return st.error();
        return seconds;
    };
    // Built once, outside the timed part: six fixed arguments and then the paths, so 200 paths
    // make 206.
    std::vector<std::string> batchArgs = {exiftool, "-json", "-G1", "-a", "-charset", "filename=utf8"};
    batchArgs.insert(batchArgs.end(), paths.begin(), paths.end());
    const auto batchRound = [&](int) -> Result<double> {
        const auto start = std::chrono::steady_clock::now();
        auto done = bench::RunCaptured(batchArgs);
        const double seconds = bench::secondsSince(start);
        // The JSON is parsed only after the time is taken, so this side is charged for the process
        // and the capture of its output alone.
        if (Status st = checkRead(done, paths.size()); !st) return st.error();
        return seconds;
    };

    const auto medians = bench::Alternate(options->rounds, nimbrelRound, batchRound);
    if (!medians) {
        std::fprintf(stderr, "Error: %s\n", medians.message().c_str());
        return 1;
    }
    const double files = static_cast<double>(paths.size());
    std::printf("Nimbrel AddPaths: median %.2f s (%.1f files/s)\n", medians->nimbrel, files / medians->nimbrel);
    std::printf("one ExifTool process: median %.2f s (%.1f files/s)\n", medians->batch, files / medians->batch);
    // Below 1 means AddPaths was the quicker: medians of 1.50 s and 2.00 s print 0.75.
    std::printf("inspect ratio vs batch: %.2f\n", medians->nimbrel / medians->batch);
    return 0;
}
