// Cleaning throughput: N JPEG copies cleaned to copies with the privacy
// profile through CleanBatch, against the same writes and reads done by plain
// ExifTool processes started one after another. Both sides run the same files
// and argument list, after a warm-up, in short chunks whose order alternates,
// so caches and machine load are alike for both. The last line is the ratio
// of the two times.
//
// Usage: clean_bench [files=40] [rounds=2] [photo=tests/fixtures/photo.jpg]
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cleaner/clean.hpp"
#include "cleaner/profile.hpp"
#include "exiftool/locate.hpp"
#include "exiftool/runner.hpp"
#include "scanner/scan.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace nimbrel;
using Seconds = std::chrono::duration<double>;

struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) read = fds[0], write = fds[1];
    }
    ~Pipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
    void closeWrite() {
        ::close(write);
        write = -1;
    }
};

// One plain child process: both streams captured completely, as the
// application's runner does; true when it exits with code 0.
bool runPlain(const std::string& exe, const std::vector<std::string>& args) {
    Pipe out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    out.closeWrite();
    err.closeWrite();

    std::string captured[2];
    pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    int open = 2;
    char buffer[64 * 1024];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                captured[i].append(buffer, static_cast<size_t>(n));
            } else {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Pass {
    double seconds = 0;
    double cpu = 0;  // this process and its children, less sensitive to other load
    int ok = 0;
};

double cpuSeconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        ::getrusage(who, &usage);
        total += usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

Pass plainPass(const std::string& exe, const std::vector<std::string>& removal, const std::vector<std::string>& sources,
               const std::string& outDir) {
    fs::create_directories(outDir);
    Pass pass;
    const double cpu = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (const auto& src : sources) {
        const std::string out = outDir + "/" + fs::path(src).stem().string() + "_clean.jpg";
        std::vector<std::string> write = removal;
        write.insert(write.end(), {"-o", out, "-charset", "filename=utf8", src});
        const bool wrote = runPlain(exe, write);
        const bool read = runPlain(exe, {"-json", "-G1", "-a", "-charset", "filename=utf8", out});
        if (wrote && read) ++pass.ok;
    }
    pass.seconds = Seconds(std::chrono::steady_clock::now() - start).count();
    pass.cpu = cpuSeconds() - cpu;
    return pass;
}

Pass enginePass(const cleaner::Engine& engine, const std::vector<model::FileEntryPtr>& entries,
                const std::string& outDir) {
    model::CleanRequest request;
    request.Profile = model::profile::Privacy;
    request.OutputFolder = outDir;
    request.Suffix = "_clean";
    Pass pass;
    const double cpu = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const auto results = engine.CleanBatch(Context::Background(), request, entries, nullptr);
    pass.seconds = Seconds(std::chrono::steady_clock::now() - start).count();
    pass.cpu = cpuSeconds() - cpu;
    for (const auto& r : results) pass.ok += r.Success ? 1 : 0;
    return pass;
}

std::string defaultPhoto() { return (fs::path(__FILE__).parent_path().parent_path() / "tests/fixtures/photo.jpg").string(); }

struct WorkDir {
    std::string path;
    WorkDir() {
        std::string tmpl = (fs::temp_directory_path() / "nimbrel-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) path = tmpl;
    }
    ~WorkDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 40;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2;
    const std::string photo = argc > 3 ? argv[3] : defaultPhoto();
    if (files <= 0 || rounds <= 0 || !fs::is_regular_file(photo)) {
        std::fprintf(stderr, "usage: clean_bench [files>0] [rounds>0] [photo]; no photo at %s\n", photo.c_str());
        return 2;
    }
    auto located = exiftool::Locate();
    const std::string exe = located ? located.value() : "/usr/bin/exiftool";

    WorkDir work;
    if (work.path.empty()) {
        std::fprintf(stderr, "cannot create a work folder\n");
        return 1;
    }
    std::vector<std::string> sources;
    std::vector<model::FileEntryPtr> entries;
    fs::create_directories(work.path + "/src");
    for (int i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "img_%03d.jpg", i);
        const std::string path = work.path + "/src/" + name;
        fs::copy_file(photo, path);
        sources.push_back(path);
        auto entry = std::make_shared<model::FileEntry>();
        entry->ID = "f" + std::to_string(i + 1);
        entry->Path = path;
        entry->Name = name;
        entry->Ext = ".jpg";
        entry->Writable = true;
        entries.push_back(entry);
    }

    const auto runner = exiftool::NewRunner(exe);
    const auto engine = cleaner::NewEngine(scanner::NewEngine(runner), runner);
    model::CleanRequest privacy;
    privacy.Profile = model::profile::Privacy;
    const auto removal = cleaner::BuildArgs(privacy);

    std::printf("exiftool: %s\nfiles: %d, rounds: %d, removal arguments: %zu\n", exe.c_str(), files, rounds,
                removal.size());
    // Warm-up: load ExifTool's modules and the files into the caches.
    const std::vector<std::string> warmSources(sources.begin(), sources.begin() + std::min(files, 3));
    const std::vector<model::FileEntryPtr> warmEntries(entries.begin(), entries.begin() + std::min(files, 3));
    (void)plainPass(exe, removal, warmSources, work.path + "/warm-plain");
    (void)enginePass(engine, warmEntries, work.path + "/warm-engine");

    // The machine's load drifts; short alternating chunks let both sides see
    // the same conditions.
    constexpr int kChunk = 2;
    Pass ours, plain;
    for (int r = 0; r < rounds; ++r) {
        const std::string tag = std::to_string(r);
        Pass roundOurs, roundPlain;
        for (int first = 0, c = 0; first < files; first += kChunk, ++c) {
            const int last = std::min(files, first + kChunk);
            const std::vector<std::string> chunkSources(sources.begin() + first, sources.begin() + last);
            const std::vector<model::FileEntryPtr> chunkEntries(entries.begin() + first, entries.begin() + last);
            auto runOurs = [&] {
                const Pass p = enginePass(engine, chunkEntries, work.path + "/engine-" + tag);
                roundOurs.seconds += p.seconds;
                roundOurs.cpu += p.cpu;
                roundOurs.ok += p.ok;
            };
            auto runPlainSide = [&] {
                const Pass p = plainPass(exe, removal, chunkSources, work.path + "/plain-" + tag);
                roundPlain.seconds += p.seconds;
                roundPlain.cpu += p.cpu;
                roundPlain.ok += p.ok;
            };
            if ((r + c) % 2 == 0) {
                runOurs();
                runPlainSide();
            } else {
                runPlainSide();
                runOurs();
            }
        }
        std::printf("round %d: CleanBatch %.2f s (%d/%d verified), plain exiftool %.2f s (%d/%d)\n", r + 1,
                    roundOurs.seconds, roundOurs.ok, files, roundPlain.seconds, roundPlain.ok, files);
        std::fflush(stdout);
        ours.seconds += roundOurs.seconds;
        ours.cpu += roundOurs.cpu;
        ours.ok += roundOurs.ok;
        plain.seconds += roundPlain.seconds;
        plain.cpu += roundPlain.cpu;
        plain.ok += roundPlain.ok;
    }
    const double total = static_cast<double>(files) * rounds;
    std::printf("CleanBatch: %.2f files/s (%d of %.0f verified)\n", total / ours.seconds, ours.ok, total);
    std::printf("plain exiftool: %.2f files/s (%d of %.0f written and read)\n", total / plain.seconds, plain.ok, total);
    std::printf("processor time: CleanBatch %.2f s, plain exiftool %.2f s (ratio %.3f)\n", ours.cpu, plain.cpu,
                ours.cpu / plain.cpu);
    std::printf("clean overhead ratio: %.3f\n", ours.seconds / plain.seconds);
    return ours.ok == total && plain.ok == total ? 0 : 1;
}
