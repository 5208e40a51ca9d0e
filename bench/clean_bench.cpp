// Privacy clean to copies plus verification of generated files: App::StartClean
// until "clean:done" against one ExifTool process writing every copy with the
// same removal arguments plus one reading every copy, in the same run, on the
// same files; then an Office set: the same clean of Office and OpenDocument
// documents against one ExifTool process only reading them; then a video set:
// the same clean of one phone video of about 100 MB with a timed GPS track,
// and of the same video without it, each against ExifTool's write of it
// (`-all= -o`). The last line of each is the ratio of the medians; a clean
// that fails, or leaves the GPS track, is an error line instead.
//
// Last, how fast a cancel stops the clean of a video of about 2 GB (the two
// videos played over and over, about 4 GB of disk while they exist): the
// clean runs on a thread of its own, and its batch is cancelled while a
// step's child works on the file (ffmpeg's remux of the file with the GPS
// track, ExifTool's write of the other) and while the other is copied into
// the workspace. Each prints the time from the cancel to CleanBatch's return
// and what the output folder holds afterwards; a cancel slower than a second
// is said, not counted as a failure.
//
// Usage: clean_bench [--files=200] [--rounds=3] [--no-large-video]
//        clean_bench --removal-args   (prints them, one a line, and ends)
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "app/app.hpp"
#include "cleaner/clean.hpp"
#include "cleaner/profile.hpp"
#include "exiftool/locate.hpp"
#include "exiftool/pool.hpp"
#include "model/json_read.hpp"
#include "support/batch_waiter.hpp"
#include "support/bench_support.hpp"
#include "support/process.hpp"
#include "support/sample_files.hpp"

using namespace nimbrel;
namespace fs = std::filesystem;

namespace {

constexpr auto kBatchLimit = std::chrono::minutes(10);
// Debian's program: a stand-in may come first on PATH.
constexpr const char* kFfprobe = "/usr/bin/ffprobe";

// What a timed clean's copies must hold beyond Nimbrel's own verification.
using CopiesCheck = std::function<Status(const std::string& folder)>;

// Every file of the batch cleaned and verified; else the first failure.
Status checkCleaned(const std::vector<model::CleanFileResult>& results, size_t expected) {
    size_t ok = 0;
    std::string firstError;
    for (const auto& r : results) {
        if (r.Success) {
            ++ok;
        } else if (firstError.empty()) {
            firstError = r.FileId + ": " + r.Error;
        }
    }
    if (ok == expected && results.size() == expected) return {};
    return MakeError(std::to_string(ok) + " of " + std::to_string(expected) + " cleaned" +
                     (firstError.empty() ? "" : "; " + firstError));
}

Status checkExit(const Result<bench::Captured>& done, const char* what) {
    if (!done) return done.error();
    if (done->status != 0)
        return MakeError(std::string(what) + ": exit " + std::to_string(done->status) + ": " + done->err);
    return {};
}

// No copy in `folder` holds a data stream: a clean that leaves the GPS track
// has skipped the work the video set times.
Status checkNoDataTrack(const std::string& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file()) continue;
        const auto probe = bench::RunCaptured(
            {kFfprobe, "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", entry.path().string()});
        if (Status st = checkExit(probe, "ffprobe"); !st) return st.error();
        if (probe->out.find("data") != std::string::npos)
            return MakeError(entry.path().filename().string() + " still holds its data track");
    }
    if (ec) return MakeError("cannot list " + folder + ": " + ec.message());
    return {};
}

// The request the page sends by default: privacy, timestamps kept.
model::CleanRequest privacyRequest() {
    model::CleanRequest request;
    request.Profile = model::profile_name::kPrivacy;
    request.Suffix = "_clean";
    request.PreserveTimestamps = true;
    return request;
}

constexpr int64_t kLargeVideoBytes = 2'000'000'000;
// How long after a step begins the cancel comes: its child is at work by then.
constexpr auto kCancelAfter = std::chrono::milliseconds(300);
// The aim a cancel is held to: a slower one is said, never a failure.
constexpr double kCancelAimMs = 1000;
// A clean of a 2 GB file reaches any of its steps well within this.
constexpr auto kStepLimit = std::chrono::minutes(5);

const char* stepName(cleaner::Stage stage) {
    switch (stage) {
        case cleaner::Stage::Remux:
            return "the remux";
        case cleaner::Stage::Write:
            return "ExifTool's write";
        case cleaner::Stage::PdfRewrite:
            return "the PDF rewrite";
        case cleaner::Stage::Verify:
            return "the verifying read";
        case cleaner::Stage::LeftoverPass:
            return "a leftover pass";
        case cleaner::Stage::Move:
            return "the move to its name";
        case cleaner::Stage::Replace:
            return "the replacement of the source";
    }
    return "a step";
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// One cancelled clean of one file to a copy.
struct CancelRun {
    double Milliseconds = 0;        // from the cancel to CleanBatch's return
    std::string NotCancelled;       // what the file's result says when it is not "cancelled"
    std::vector<std::string> Left;  // what the output folder holds afterwards
    // Steps the file went on to after the one the cancel was meant for, before
    // the cancel and after it.
    std::vector<std::string> StepsBefore, StepsAfter;
};

// Cleans `entry` to a copy in the new folder `folder` on a thread of its own
// and cancels the batch kCancelAfter after the file reaches `stage` (with no
// stage: after the batch starts, while the source is copied into the
// workspace, a step with no hook).
Result<CancelRun> cancelDuring(cleaner::Engine engine, const model::FileEntryPtr& entry,
                               std::optional<cleaner::Stage> stage, const std::string& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (fs::create_directories(folder, ec); ec) return MakeError("cannot create " + folder + ": " + ec.message());
    // A pool that has read files holds an idle ExifTool: the write starts at once.
    if (auto warm = engine.Runner.Run(Context::Background(), {"-ver"}); !warm) return warm.error();
    model::CleanRequest request = privacyRequest();
    request.OutputFolder = folder;

    std::mutex mu;
    std::condition_variable changed;
    bool reached = !stage;
    bool cancelSent = false;
    bool returned = false;
    Clock::time_point cancelAt, returnedAt;
    CancelRun run;
    std::vector<model::CleanFileResult> results;
    engine.AtStage = [&](cleaner::Stage at, const std::string&) {
        std::lock_guard lock(mu);
        if (reached) {
            (cancelSent ? run.StepsAfter : run.StepsBefore).push_back(stepName(at));
        } else if (at == *stage) {
            reached = true;
            changed.notify_all();
        }
    };
    const auto cancelling = Context::WithCancel(Context::Background());
    std::thread worker([&] {
        auto done = engine.CleanBatch(cancelling.first, request, {entry}, nullptr);
        const auto at = Clock::now();
        std::lock_guard lock(mu);
        results = std::move(done);
        returnedAt = at;
        returned = true;
        changed.notify_all();
    });
    bool ready = false;
    {
        std::unique_lock lock(mu);
        changed.wait_for(lock, kStepLimit, [&] { return reached || returned; });
        ready = reached && !returned;
    }
    if (ready) {
        std::this_thread::sleep_for(kCancelAfter);
        std::lock_guard lock(mu);
        ready = !returned;
        cancelSent = true;
        cancelAt = Clock::now();
    }
    cancelling.second();
    worker.join();
    if (!ready) {
        fs::remove_all(folder, ec);
        const std::string said = results.empty() ? "" : ": " + (results[0].Success ? "cleaned" : results[0].Error);
        return MakeError(std::string("the clean ended before its cancel, or never reached ") +
                         (stage ? stepName(*stage) : "its start") + said);
    }
    run.Milliseconds = std::chrono::duration<double, std::milli>(returnedAt - cancelAt).count();
    if (results.size() != 1 || !results[0].Cancelled)
        run.NotCancelled = results.empty() ? "no result" : results[0].Success ? "cleaned" : results[0].Error;
    for (const auto& item : fs::directory_iterator(folder, ec)) run.Left.push_back(item.path().filename().string());
    std::sort(run.Left.begin(), run.Left.end());
    fs::remove_all(folder, ec);
    return run;
}

struct LargeCase {
    const char* Step;  // as the printed line names it
    std::optional<cleaner::Stage> Stage;
};

// Cancels the clean of `path` `rounds` times at each case's step and prints
// each round, then the slowest; an error when a file was not cancelled or
// left something.
Status cancelRounds(const cleaner::Engine& engine, const std::string& path, int64_t bytes,
                    const std::vector<LargeCase>& cases, const std::string& folder, int rounds) {
    const auto entry =
        std::make_shared<const model::FileEntry>(engine.Scanner.Scan(Context::Background(), "large", path));
    if (entry->Status == model::file_status::kError) return MakeError("cannot read " + path + ": " + entry->Error);
    Status outcome;
    for (const auto& c : cases) {
        double slowest = 0;
        std::vector<std::string> left;
        std::string notCancelled;
        for (int round = 1; round <= rounds; ++round) {
            auto run = cancelDuring(engine, entry, c.Stage, folder);
            if (!run) return MakeError(std::string("cancel during ") + c.Step + ": " + run.message());
            std::printf("  round %d, cancel during %s: %.0f ms", round, c.Step, run->Milliseconds);
            if (!run->StepsBefore.empty())
                std::printf("; the file had gone on to %s", joined(run->StepsBefore).c_str());
            if (!run->StepsAfter.empty())
                std::printf("; after the cancel it reached %s", joined(run->StepsAfter).c_str());
            if (!run->NotCancelled.empty()) std::printf("; NOT CANCELLED: %s", run->NotCancelled.c_str());
            std::printf("\n");
            std::fflush(stdout);
            slowest = std::max(slowest, run->Milliseconds);
            for (auto& name : run->Left) left.push_back(std::move(name));
            if (notCancelled.empty()) notCancelled = run->NotCancelled;
        }
        std::printf("video cancel during %s of a %.1f GB file: stopped in %.0f ms, %s\n", c.Step, bytes / 1e9, slowest,
                    left.empty() ? "nothing left" : ("LEFT: " + joined(left)).c_str());
        if (slowest > kCancelAimMs) std::printf("  (over a second)\n");
        std::fflush(stdout);
        if (!left.empty() || !notCancelled.empty())
            outcome = MakeError(std::string("cancel during ") + c.Step + ": " +
                                (notCancelled.empty() ? "files left" : "not cancelled: " + notCancelled));
    }
    return outcome;
}

// The cancel measurements on 2 GB videos made from the video set, each
// deleted once measured.
Status cancelLargeVideos(const std::string& exiftool, const bench::VideoFiles& videos, const std::string& work,
                         int rounds) {
    // The engine the service builds.
    exiftool::Runner runner{exiftool};
    runner.Processes = std::make_shared<exiftool::Pool>(exiftool, exiftool::PoolSize());
    const cleaner::Engine engine{scanner::Engine{runner}, runner};
    struct Large {
        const std::string& From;
        const char* Name;
        std::vector<LargeCase> Cases;
    };
    const Large larges[] = {
        {videos.Track, "large-gps-track.mp4", {{"the remux", cleaner::Stage::Remux}}},
        {videos.Plain,
         "large.mp4",
         {{"ExifTool's write", cleaner::Stage::Write}, {"the copy into the workspace", std::nullopt}}},
    };
    Status outcome;
    for (const auto& large : larges) {
        const std::string path = work + "/" + large.Name;
        const auto start = std::chrono::steady_clock::now();
        const auto bytes = bench::LoopVideo(large.From, path, kLargeVideoBytes);
        if (!bytes) {
            std::error_code ec;
            fs::remove(path, ec);
            return bytes.error();
        }
        std::printf("%s: %.2f GB, made in %.1f s\n", large.Name, *bytes / 1e9, bench::secondsSince(start));
        std::fflush(stdout);
        Status measured = cancelRounds(engine, path, *bytes, large.Cases, work + "/large-cancel", rounds);
        std::error_code ec;
        fs::remove(path, ec);
        if (!measured && outcome) outcome = measured;
    }
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    // Other benchmarks give their baseline exactly the arguments Nimbrel uses.
    if (argc == 2 && std::string(argv[1]) == "--removal-args") {
        for (const auto& arg : cleaner::BuildArgs(privacyRequest())) std::printf("%s\n", arg.c_str());
        return 0;
    }
    // The one option without a value; the others go to ParseOptions.
    bool largeVideo = true;
    std::vector<char*> valued = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-large-video")
            largeVideo = false;
        else
            valued.push_back(argv[i]);
    }
    auto options = bench::ParseOptions(static_cast<int>(valued.size()), valued.data(), {.files = 200, .rounds = 3});
    if (!options) {
        std::fprintf(stderr, "%s\nusage: clean_bench [--files=N] [--rounds=N] [--no-large-video]\n",
                     options.message().c_str());
        return 2;
    }
    bench::ScratchDir work;
    const auto prepared = bench::PrepareSamples(work, options->files);
    if (!prepared) return 1;
    // Named, not bound: the lambdas below capture them, which clang 14 (the
    // naming tools) cannot do with structured bindings.
    const std::string& exiftool = prepared->first;
    const bench::SampleSet& samples = prepared->second;
    const auto& paths = samples.paths;

    const model::CleanRequest request = privacyRequest();
    const std::vector<std::string> removal = cleaner::BuildArgs(request);

    std::printf("clean_bench: %zu files (%s), %.1f MB, in %s\n", paths.size(), samples.mix.c_str(), samples.bytes / 1e6,
                work.path().c_str());
    std::printf("ExifTool %s; Nimbrel pool of %d processes; %zu removal arguments; %d rounds after a warm-up\n",
                exiftool.c_str(), exiftool::PoolSize(), removal.size(), options->rounds);
    std::fflush(stdout);

    bench::BatchWaiter events;
    app::App nimbrel;
    nimbrel.Startup(events.Observer(), Context::Background());

    // One timed clean of `files` into `folder`: StartClean until "clean:done";
    // `check`, when given, judges the copies after the timing.
    const auto timedClean = [&](const std::vector<std::string>& files, const std::string& folder,
                                const CopiesCheck& check = nullptr) -> Result<double> {
        // A clean turns each row into its cleaned copy: the sources are queued
        // again, untimed, for every round.
        nimbrel.ClearFiles();
        auto added = nimbrel.AddPaths(files);
        if (!added || added->Files.size() != files.size())
            return MakeError("could not queue the files" + (added ? std::string() : ": " + added.message()));
        model::CleanRequest batch = request;
        batch.OutputFolder = folder;
        batch.FileIds.emplace();
        for (const auto& entry : added->Files) batch.FileIds->push_back(entry->Id);

        const auto start = std::chrono::steady_clock::now();
        if (Status started = nimbrel.StartClean(batch); !started) return started.error();
        const auto results = events.TakeCleanDone(std::chrono::duration_cast<std::chrono::seconds>(kBatchLimit));
        const double seconds = bench::secondsSince(start);
        if (!results) return MakeError("the batch never ended");
        if (Status st = checkCleaned(*results, files.size()); !st) return st.error();
        if (check)
            if (Status st = check(folder); !st) return st.error();
        std::error_code ec;
        fs::remove_all(folder, ec);
        return seconds;
    };
    const auto nimbrelRound = [&](int round) {
        return timedClean(paths, work.path() + "/nimbrel-" + std::to_string(round));
    };

    const auto batchRound = [&](int round) -> Result<double> {
        const std::string folder = work.path() + "/batch-" + std::to_string(round);
        std::vector<std::string> write = {exiftool};
        write.insert(write.end(), removal.begin(), removal.end());
        write.insert(write.end(), {"-o", folder + "/%f_clean.%e", "-charset", "filename=utf8"});
        write.insert(write.end(), paths.begin(), paths.end());
        std::vector<std::string> read = {exiftool, "-json", "-G1", "-a", "-charset", "filename=utf8"};
        for (const auto& path : paths) {
            const fs::path p(path);
            read.push_back(folder + "/" + p.stem().string() + "_clean" + p.extension().string());
        }

        const auto start = std::chrono::steady_clock::now();
        const auto wrote = bench::RunCaptured(write);
        const auto readBack = bench::RunCaptured(read);
        const double seconds = bench::secondsSince(start);
        if (Status st = checkExit(wrote, "write"); !st) return st.error();
        if (Status st = checkExit(readBack, "read"); !st) return st.error();
        auto json = model::ParseJsonText(readBack->out);
        if (!json || !json->is_array() || json->size() != paths.size()) return MakeError("read back too few records");
        std::error_code ec;
        fs::remove_all(folder, ec);
        return seconds;
    };

    const auto medians = bench::Alternate(options->rounds, nimbrelRound, batchRound);
    if (!medians) {
        std::fprintf(stderr, "Error: %s\n", medians.message().c_str());
        return 1;
    }
    const double files = static_cast<double>(paths.size());
    std::printf("Nimbrel StartClean to clean:done: median %.2f s (%.1f files/s)\n", medians->nimbrel,
                files / medians->nimbrel);
    std::printf("one ExifTool process writing + one reading: median %.2f s (%.1f files/s)\n", medians->batch,
                files / medians->batch);
    std::printf("clean ratio vs batch: %.2f\n", medians->nimbrel / medians->batch);

    // Documents: Nimbrel writes them itself, so the baseline is ExifTool's
    // read alone, which a clean's verification already includes.
    const auto documents = bench::MakeDocumentFiles(work.path(), std::max(options->files / 4, 6));
    if (!documents) {
        std::fprintf(stderr, "Error: %s\n", documents.message().c_str());
        return 1;
    }
    const auto& docPaths = documents->paths;
    std::printf("office set: %zu documents (%s), %.1f MB\n", docPaths.size(), documents->mix.c_str(),
                documents->bytes / 1e6);
    const auto officeRound = [&](int round) {
        return timedClean(docPaths, work.path() + "/office-" + std::to_string(round));
    };
    const auto readRound = [&](int) -> Result<double> {
        std::vector<std::string> read = {exiftool, "-json", "-G1", "-a", "-charset", "filename=utf8"};
        read.insert(read.end(), docPaths.begin(), docPaths.end());
        const auto start = std::chrono::steady_clock::now();
        const auto done = bench::RunCaptured(read);
        const double seconds = bench::secondsSince(start);
        if (Status st = checkExit(done, "read"); !st) return st.error();
        return seconds;
    };
    const auto office = bench::Alternate(options->rounds, officeRound, readRound);
    if (!office) {
        std::fprintf(stderr, "Error: %s\n", office.message().c_str());
        return 1;
    }
    const double docs = static_cast<double>(docPaths.size());
    std::printf("Nimbrel clean + verify of documents: median %.2f s (%.1f files/s)\n", office->nimbrel,
                docs / office->nimbrel);
    std::printf("one ExifTool process reading them: median %.2f s (%.1f files/s)\n", office->batch,
                docs / office->batch);
    std::printf("office clean ratio vs exiftool read: %.2f\n", office->nimbrel / office->batch);

    // Videos: one large file per clean, against ExifTool writing that file
    // alone. The file with the GPS track takes the remux; the other shows
    // what a video costs without it.
    const auto videos = bench::MakeVideoFiles(exiftool, work.path());
    if (!videos) {
        std::fprintf(stderr, "Error: %s\n", videos.message().c_str());
        return 1;
    }
    std::printf("video set: %.1f MB with a GPS track, %.1f MB without\n", videos->TrackBytes / 1e6,
                videos->PlainBytes / 1e6);
    std::fflush(stdout);
    const auto videoRounds = [&](const std::string& path, const std::string& name, const CopiesCheck& check) {
        const auto cleanRound = [&](int round) {
            return timedClean({path}, work.path() + "/" + name + "-" + std::to_string(round), check);
        };
        const auto writeRound = [&](int round) -> Result<double> {
            const std::string out = work.path() + "/" + name + "-exiftool-" + std::to_string(round) + ".mp4";
            const auto start = std::chrono::steady_clock::now();
            const auto wrote = bench::RunCaptured({exiftool, "-all=", "-o", out, path});
            const double seconds = bench::secondsSince(start);
            if (Status st = checkExit(wrote, "write"); !st) return st.error();
            std::error_code ec;
            fs::remove(out, ec);
            return seconds;
        };
        return bench::Alternate(options->rounds, cleanRound, writeRound);
    };
    // Each set's medians, or its error line, under its rounds.
    const auto printMedians = [](const Result<bench::Medians>& medians, const char* what) {
        if (!medians) {
            std::fflush(stdout);
            std::fprintf(stderr, "Error: the video %s: %s\n", what, medians.message().c_str());
            return;
        }
        std::printf("Nimbrel clean + verify of the video %s: median %.2f s\n", what, medians->nimbrel);
        std::printf("ExifTool writing it: median %.2f s\n", medians->batch);
        std::fflush(stdout);
    };
    std::printf("the video with a GPS track:\n");
    const auto track = videoRounds(videos->Track, "video-track", checkNoDataTrack);
    printMedians(track, "with a GPS track");
    std::printf("the video without a data track:\n");
    const auto plain = videoRounds(videos->Plain, "video-plain", nullptr);
    printMedians(plain, "without a data track");
    if (track) std::printf("video clean ratio vs exiftool write: %.2f\n", track->nimbrel / track->batch);
    if (plain)
        std::printf("video clean ratio without a data track vs exiftool write: %.2f\n", plain->nimbrel / plain->batch);
    if (!largeVideo) return track && plain ? 0 : 1;

    std::printf("cancel of a large video's clean (%d rounds each, cancelled %lld ms into the step):\n", options->rounds,
                static_cast<long long>(kCancelAfter.count()));
    std::fflush(stdout);
    const Status cancels = cancelLargeVideos(exiftool, *videos, work.path(), options->rounds);
    if (!cancels) {
        std::fflush(stdout);
        std::fprintf(stderr, "Error: the large video's cancel: %s\n", cancels.message().c_str());
    }
    return track && plain && cancels ? 0 : 1;
}
