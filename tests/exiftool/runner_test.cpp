/*
 * Runs Runner mostly against small shell scripts in place of ExifTool, so that failures, hangs and
 * endless output can be produced at will, and checks the arguments passed and the error kinds and
 * messages that come back. The scripts leave traces in a temporary directory, such as a pid, their
 * arguments or a start mark, which the test reads once the run is over. Tests that kill a child
 * use its noted pid to check that it was also reaped. The time limits are checked twice, as plain
 * arithmetic on file sizes and on runs that really hang. The real ExifTool is only asked for its
 * version.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <limits>
#include <thread>

#include "exiftool/pool.hpp"
#include "exiftool/runner.hpp"
#include "support/test_support.hpp"

namespace nimbrel::exiftool {
namespace {

using namespace nimbrel::testing;

// What the user reads of a run that failed: a plain sentence with ExifTool's
// words from its standard error, or from its JSON when that is all it gave,
// else how the run ended.
TEST(Runner, AFailedRunSaysHowItEnded) {
    TempDir dir;
    const struct {
        std::string script, message;
    } cases[] = {
        {"echo partial; echo '  broken pipe dream ' >&2; exit 3",
         "ExifTool could not process the file (ExifTool: broken pipe dream)."},
        {"echo '  Error: File not found - /in/x.jpg' >&2; exit 1",
         "The file could not be opened (ExifTool: File not found)."},
        {"printf ' \\n\\t ' >&2; exit 2", "ExifTool could not process the file (it exited with code 2)."},
        {"kill -9 $$", "ExifTool could not process the file (it stopped before it finished)."},
        {"echo '[{\"ExifTool:Error\":\" File is empty \"}]'; exit 1", "The file is empty (ExifTool: File is empty)."},
        {"echo '[{\"ExifTool:Error\":\"File is empty\"}]'; echo 'Error: own words' >&2; exit 1",
         "ExifTool could not process the file (ExifTool: own words)."},
        // Warnings about tags the file cannot hold are no reason: the JSON's is.
        {"echo '[{\"ExifTool:Error\":\"File format error\"}]'; echo 'Warning: Sorry, company is not writable' >&2; "
         "exit 1",
         "The file is damaged or is not the type its name says (ExifTool: File format error)."},
    };
    // Rows worth noting: standard error of nothing but blanks counts as empty, so the exit code is
    // given instead; kill -9 $$ ends the shell by a signal, which leaves no exit code to name; and
    // an Error line on standard error wins over the error in the JSON.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const auto out = Runner{WriteScript(dir / "exiftool", c.script)}.Run(Context::Background(), {"-ver"});
        ASSERT_FALSE(out.ok());
        EXPECT_EQ(out.Kind(), ErrorKind::ExitStatus);
        EXPECT_EQ(out.message(), c.message);
    }
}

// An ExifTool that cannot be started says where it was looked for and why,
// from a process of its own and from the persistent ones alike.
TEST(Runner, AFailedStartNamesThePathAndTheReason) {
    TempDir dir;
    const std::string missing = dir / "deleted-exiftool";
    const std::string notExecutable = dir / "exiftool";
    WriteFile(notExecutable, "#!/bin/sh\necho 12.57\n");
    // Without an execute bit the file is found but cannot be started, which gives the second
    // reason, Permission denied, in place of No such file or directory.
    ASSERT_EQ(::chmod(notExecutable.c_str(), 0644), 0);
    const struct {
        std::string path, message;
    } cases[] = {
        {missing, "could not start ExifTool at " + missing + ": No such file or directory"},
        {notExecutable, "could not start ExifTool at " + notExecutable + ": Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A Runner without Processes starts a process for each run; with a pool set, its reads go
        // through the pool. The loop below sends the same read both ways and expects one and the
        // same error.
        Runner pooled{c.path};
        pooled.Processes = std::make_shared<Pool>(c.path, 1);
        for (const Runner& runner : {Runner{c.path}, pooled}) {
            SCOPED_TRACE(runner.Processes ? "persistent process" : "process of its own");
            const auto read = runner.ReadJson(Context::Background(), "x.jpg");
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.Kind(), ErrorKind::SpawnFailed);
            EXPECT_EQ(read.message(), c.message);
        }
        // The version query always starts a process of its own.
        const auto version = pooled.Version(Context::Background());
        ASSERT_FALSE(version.ok());
        EXPECT_EQ(version.message(), c.message);
    }
}

TEST(Runner, PassesEachArgumentWhole) {
    TempDir dir;
    // Each argument is printed in brackets of its own, so a name split at its spaces would show as
    // more brackets. The name also holds a shell command, which would run if the arguments ever
    // went through a shell.
    const auto fake = WriteScript(dir / "exiftool", R"(for a in "$@"; do printf '[%s]' "$a"; done)");
    auto out = Runner{fake}.ReadJson(Context::Background(), "my photo; rm -rf x.jpg");
    ASSERT_TRUE(out.ok()) << out.message();
    EXPECT_EQ(*out, "[-json][-G1][-a][-charset][filename=utf8][./my photo; rm -rf x.jpg]");

    // With no arguments the script's loop has nothing to print; a run with empty output and exit
    // code 0 is still a success.
    auto write = Runner{fake}.Run(Context::Background(), {});
    ASSERT_TRUE(write.ok());
}

// A relative path gets ./ in front, so its first character can no longer be a dash; an absolute
// one starts with a slash already and stays as it is. The literals are split after \x92 because a
// hex escape takes in every hex digit that follows, and the a of "all" is one.
TEST(Runner, PathsNeverReadAsOptions) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"-all=.jpg", "./-all=.jpg"},
        {"\xe2\x88\x92"
         "all=.jpg",
         "./\xe2\x88\x92"
         "all=.jpg"},
        {"sub/-x.jpg", "./sub/-x.jpg"},
        {"/abs/-x.jpg", "/abs/-x.jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(PathArgument(c.in), c.out);
}

TEST(Runner, WriteCommandsPutRemovalArgumentsFirst) {
    TempDir dir;
    // The redirection covers the whole loop and truncates the file, so the second run's arguments
    // replace the first's.
    const auto fake =
        WriteScript(dir / "exiftool", R"(for a in "$@"; do printf '[%s]' "$a"; done > )" + ShellQuote(dir / "args"));
    const std::vector<std::string> removal = {"-gps:all=", "-artist="};
    ASSERT_TRUE(Runner{fake}.WriteArgs(Context::Background(), "in.jpg", "/out/o.jpg", removal).ok());
    // A copy names its target with -o, while the run in place below has -overwrite_original there
    // instead. In both the input path comes last, which the script of the hung-run test relies on
    // to find its file.
    EXPECT_EQ(ReadFile(dir / "args"), "[-gps:all=][-artist=][-o][/out/o.jpg][-charset][filename=utf8][./in.jpg]");
    ASSERT_TRUE(Runner{fake}.WriteArgsInPlace(Context::Background(), "/in/-a.jpg", removal).ok());
    EXPECT_EQ(ReadFile(dir / "args"),
              "[-gps:all=][-artist=][-overwrite_original][-charset][filename=utf8][/in/-a.jpg]");
}

TEST(Runner, VersionIsTrimmed) {
    TempDir dir;
    const auto fake = WriteScript(dir / "exiftool", R"(printf ' 12.57\n')");
    EXPECT_EQ(Runner{fake}.Version(Context::Background()).value(), "12.57");
    // Five characters fit a version such as 12.57 and leave out the line break that -ver prints
    // after it.
    EXPECT_EQ(Runner{ExifToolPath()}.Version(Context::Background()).value(),
              Capture("/usr/bin/exiftool -ver").substr(0, 5));
}

// True for a zombie as well, since its pid still exists. To tell that a child was reaped, a
// waitpid is needed besides.
bool processAlive(pid_t pid) { return ::kill(pid, 0) == 0; }

TEST(Runner, CancellingKillsAHangingChildAndReapsIt) {
    TempDir dir;
    // The pid is written before exec turns the shell into sleep, and exec keeps it, so the file
    // names the very process that hangs.
    const auto fake = WriteScript(dir / "exiftool", "echo $$ > " + ShellQuote(dir / "pid") + "; exec sleep 60");
    auto [ctx, cancel] = Context::WithCancel(Context::Background());
    // Waiting for the pid file makes the cancel meet a running child, not one still to be started.
    // A missing pid is only an EXPECT, so that cancel() is still called and the run below does not
    // go on for its 60 s.
    std::thread canceller([&, cancel = cancel] {
        const pid_t pid = WaitForPid(dir / "pid");
        EXPECT_GT(pid, 0);
        cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    auto out = Runner{fake}.ReadJson(ctx, "x.jpg");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Joined before the first ASSERT: a failing one returns from the test, and destroying a thread
    // that is still joinable ends the whole program.
    canceller.join();
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.Kind(), ErrorKind::Cancelled);
    EXPECT_EQ(out.message(), "exiftool exited with code -1");
    EXPECT_LT(elapsed, std::chrono::seconds(5)) << "the run must end when its context is cancelled";
    const pid_t pid = std::stoi(ReadFile(dir / "pid"));
    // Reaped: no zombie is left behind under our process.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_FALSE(processAlive(pid));
}

TEST(Runner, DeadlineEndsARun) {
    TempDir dir;
    const auto fake = WriteScript(dir / "exiftool", "exec sleep 60");
    // The 200 ms are the caller's deadline, far shorter than the run's own limit of a minute, so
    // the earlier of the two must decide.
    auto [ctx, cancel] = Context::WithTimeout(Context::Background(), std::chrono::milliseconds(200));
    auto out = Runner{fake}.Version(ctx);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.Kind(), ErrorKind::TimedOut);
    EXPECT_EQ(out.message().rfind("exiftool timed out after ", 0), 0u)
        << "the caller's deadline came first: " << out.message();

    // Marks its launch first thing; the live run below shows the mark is made.
    const auto recorder = WriteScript(dir / "recorder", ": > " + ShellQuote(dir / "started") + "; exec sleep 60");
    // `ctx` has expired by now. A run cut off midway by the deadline reads TimedOut, as above,
    // while one asked for after it is refused before the launch and reads Cancelled.
    auto after = Runner{recorder}.Version(ctx);
    ASSERT_FALSE(after.ok());
    EXPECT_EQ(after.Kind(), ErrorKind::Cancelled);
    EXPECT_EQ(after.message(), "exiftool exited with code -1");
    EXPECT_FALSE(std::filesystem::exists(dir / "started")) << "an expired context starts nothing";

    // The counter-check: the same script under a live context must leave its mark, or the missing
    // file above would prove nothing. The stopper waits up to 500 x 10 ms = 5 s for the mark and
    // then stops the run either way.
    auto [live, stop] = Context::WithTimeout(Context::Background(), std::chrono::seconds(60));
    std::thread stopper([&, stop = stop] {
        for (int i = 0; i < 500 && !std::filesystem::exists(dir / "started"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop();
    });
    EXPECT_FALSE(Runner{recorder}.Version(live).ok());
    stopper.join();
    EXPECT_TRUE(std::filesystem::exists(dir / "started")) << "the recorder marks a run that was started";
}

TEST(Runner, TimeLimitMessages) {
    using std::chrono::milliseconds;
    // The limit is told in seconds with at most one decimal, and none when it would be zero: 15
    // minutes read as 900 s, 1500 ms as 1.5 s, and 199 ms round up to 0.2 s.
    struct Case {
        Clock::duration limit;
        std::string message;
    } cases[] = {
        {std::chrono::seconds(60), "exiftool timed out after 60 s"},
        {std::chrono::minutes(15), "exiftool timed out after 900 s"},
        {milliseconds(1500), "exiftool timed out after 1.5 s"},
        {milliseconds(199), "exiftool timed out after 0.2 s"},
    };
    for (const auto& c : cases) {
        const Error error = detail::TimedOutError(c.limit);
        EXPECT_EQ(error.Kind(), ErrorKind::TimedOut);
        EXPECT_EQ(error.message(), c.message);
    }
}

TEST(RunLimits, TimeGrowsWithEachStartedMegabyteUpToTheMost) {
    using std::chrono::minutes;
    using std::chrono::seconds;
    // The limit is 60 s plus 1 s for each megabyte begun, at most 15 minutes. One byte past a
    // megabyte begins the second, giving 62 s; 840 megabytes give exactly 900 s, and 841 would
    // give 901 s but are held to 900. A negative size counts as zero. The largest int64_t shows
    // that neither rounding up nor multiplying may overflow into a short or negative limit.
    constexpr int64_t MB = int64_t{1} << 20;
    struct Case {
        int64_t bytes;
        Clock::duration limit;
    } cases[] = {
        {-1, seconds(60)},
        {0, seconds(60)},
        {1, seconds(61)},
        {MB, seconds(61)},
        {MB + 1, seconds(62)},
        {700 * MB, seconds(760)},
        {840 * MB, minutes(15)},
        {841 * MB, minutes(15)},
        {int64_t{1} << 50, minutes(15)},
        {std::numeric_limits<int64_t>::max(), minutes(15)},
    };
    const RunLimits defaults;
    for (const auto& c : cases) EXPECT_EQ(defaults.ForSize(c.bytes), c.limit) << c.bytes;

    // With nothing added per megabyte the base stands alone, whatever the size.
    RunLimits flat;
    flat.PerMegabyte = {};
    EXPECT_EQ(flat.ForSize(std::numeric_limits<int64_t>::max()), seconds(60));
    RunLimits tight;
    tight.Base = minutes(20);
    EXPECT_EQ(tight.ForSize(0), minutes(15)) << "the most holds over the base too";
}

// Returns void because ASSERT needs that, and a failed one leaves only this helper, not the
// calling test. The text is checked first since std::stoi throws on an empty string. waitpid gives
// -1 when the pid is no child of ours any more; it would give 0 for one still running and the pid
// itself for a zombie.
void expectReaped(const std::string& pidFile) {
    const auto text = ReadFile(pidFile);
    ASSERT_FALSE(text.empty()) << pidFile;
    const pid_t pid = std::stoi(text);
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << "no zombie is left behind";
    EXPECT_FALSE(processAlive(pid));
}

TEST(Runner, AHungRunIsKilledAtTheLimitForItsFilesSize) {
    TempDir dir;
    // Notes its pid beside the file it was given, then hangs.
    const auto fake = WriteScript(dir / "exiftool", R"(for a in "$@"; do last="$a"; done
echo $$ > "$last.pid"; exec sleep 600)");
    Runner runner = Runner{fake};
    // Nothing but the size counts: a run that ignored it would stop at once.
    runner.Limits.Base = {};
    // Each file below is exactly 1 << 20 bytes, one megabyte begun, so with a base of zero the
    // limit is 0 + 1 x 1 s = 1 s.
    runner.Limits.PerMegabyte = std::chrono::seconds(1);
    for (const std::string name : {"read.jpg", "copy.jpg", "in-place.jpg"})
        WriteFile(dir / name, std::string(1 << 20, 'x'));
    // A later deadline of the caller's leaves the file's limit in force.
    auto [ctx, cancel] = Context::WithTimeout(Context::Background(), std::chrono::seconds(60));
    // A plain reference that the lambdas can capture, which the structured binding `ctx` itself
    // does not allow before C++20.
    const auto& c = ctx;
    // The three runs hang side by side, so the test takes about one second and not three. The read
    // returns text where the writes return a Status, so it is reduced to a Status to share the
    // table below.
    auto read = std::async(std::launch::async, [&] {
        auto out = runner.ReadJson(c, dir / "read.jpg");
        return out ? Status{} : Status{out.error()};
    });
    auto copy = std::async(std::launch::async,
                           [&] { return runner.WriteArgs(c, dir / "copy.jpg", dir / "out.jpg", {"-all="}); });
    auto inPlace =
        std::async(std::launch::async, [&] { return runner.WriteArgsInPlace(c, dir / "in-place.jpg", {"-all="}); });
    // get() waits for each run to end, so the pids are looked at only when all three are over.
    // Each script wrote beside its own input, which keeps the pid files apart.
    const std::pair<std::string, Status> runs[] = {
        {"read.jpg", read.get()}, {"copy.jpg", copy.get()}, {"in-place.jpg", inPlace.get()}};
    for (const auto& [name, run] : runs) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(run.ok());
        EXPECT_EQ(run.Kind(), ErrorKind::TimedOut);
        EXPECT_EQ(run.message(), "exiftool timed out after 1 s");
        expectReaped(dir / (name + ".pid"));
    }
}

TEST(Runner, StandardOutputPastItsCapEndsTheRun) {
    TempDir dir;
    const std::string notePid = "echo $$ > " + ShellQuote(dir / "pid") + "; ";
    struct Case {
        std::string script;
        size_t cap;
        std::optional<ErrorKind> failure;
    } cases[] = {
        {"head -c 1000 /dev/zero", 1000, std::nullopt},
        {"head -c 1001 /dev/zero", 1000, ErrorKind::OutputTooLarge},
        {"head -c 1001 /dev/zero; exit 3", 1000, ErrorKind::OutputTooLarge},
        {notePid + "exec yes", 1000, ErrorKind::OutputTooLarge},
        {notePid + "exec yes", RunLimits{}.MaxStdout, ErrorKind::OutputTooLarge},
        // Endless standard error is dropped past its cap and ends at the time limit.
        {notePid + "exec yes >&2", 1000, ErrorKind::TimedOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // Not each row notes a pid, so a file left by an earlier row would make the last check of
        // this loop look at the wrong process.
        std::filesystem::remove(dir / "pid");
        Runner runner = Runner{WriteScript(dir / "exiftool", c.script)};
        runner.Limits.MaxStdout = c.cap;
        // Only the row that ends by time gets a short limit; the others must not race it.
        if (c.failure == ErrorKind::TimedOut) runner.Limits.Base = std::chrono::seconds(1);
        const auto out = runner.Run(Context::Background(), {"-ver"});
        if (!c.failure) {
            ASSERT_TRUE(out.ok()) << out.message();
            // The output is a thousand zero bytes, so it has to be carried by length; anything
            // that treated it as a C string would return it empty.
            EXPECT_EQ(*out, std::string(c.cap, '\0'));
            continue;
        }
        ASSERT_FALSE(out.ok());
        EXPECT_EQ(out.Kind(), *c.failure);
        EXPECT_EQ(out.message(),
                  *c.failure == ErrorKind::OutputTooLarge ? "metadata too large" : "exiftool timed out after 1 s");
        if (std::filesystem::exists(dir / "pid")) expectReaped(dir / "pid");
    }
}

TEST(Runner, StandardErrorIsCutAtItsCapWhileTheRunGoesOn) {
    TempDir dir;
    // Three megabytes of standard error would block a child whose pipe is no
    // longer read; its exit code shows that it ran to its end.
    const auto fake = WriteScript(dir / "exiftool", "head -c 3000000 /dev/zero | tr '\\0' e >&2; printf done; exit 4");
    const auto out = Runner{fake}.Run(Context::Background(), {"-ver"});
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.Kind(), ErrorKind::ExitStatus);
    // The 3,000,000 zero bytes arrive as the letter e, and the message holds exactly as many as
    // the cap lets through, with no sign of the cut. Unlike too much standard output, this changes
    // neither the error kind nor the course of the run.
    EXPECT_EQ(out.message(),
              "ExifTool could not process the file (ExifTool: " + std::string(RunLimits{}.MaxStderr, 'e') + ").");
}

}  // namespace
}  // namespace nimbrel::exiftool
