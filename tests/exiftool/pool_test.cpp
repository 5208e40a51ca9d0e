// The persistent ExifTool processes: every command reads as a one-shot run
// would, and a command that goes wrong costs its process, never the next command.
#include <gtest/gtest.h>
#include <signal.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <sstream>
#include <thread>

#include "exiftool/pool.hpp"
#include "exiftool/stay_open.hpp"
#include "support/test_support.hpp"

namespace nimbrel::exiftool {
namespace {

using namespace nimbrel::testing;

// The table fixes when an argument can go as it stands and when it needs the #[CSTR] form: a line
// break, a carriage return, a leading space, tab or #, or an empty argument call for it.
// Backslashes are doubled only there, so C:\dir\x.jpg keeps its single ones while "cr\r\\" gets
// both an escape and a doubled backslash. An argument that needs the form and also holds $ or @
// has no line at all, hence nullopt.
TEST(StayOpen, ArgumentLines) {
    const struct {
        std::string arg;
        std::optional<std::string> line;
    } cases[] = {
        {"-json", "-json\n"},
        {"C:\\dir\\x.jpg", "C:\\dir\\x.jpg\n"},
        {"a$b@c.jpg", "a$b@c.jpg\n"},
        {"trailing space ", "trailing space \n"},
        {"in\ttab", "in\ttab\n"},
        {"/tmp/a\nb.jpg", "#[CSTR]/tmp/a\\nb.jpg\n"},
        {"cr\r\\", "#[CSTR]cr\\r\\\\\n"},
        {" leading space", "#[CSTR] leading space\n"},
        {"\tleading tab", "#[CSTR]\\tleading tab\n"},
        {"#comment", "#[CSTR]#comment\n"},
        {"", "#[CSTR]\n"},
        {"new\nline$", std::nullopt},
        {" @home", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(detail::EncodeArgumentLine(c.arg), c.line) << c.arg;
    EXPECT_TRUE(detail::StayOpenCanCarry({"-json", "a$b.jpg"}));
    // One argument without a line rules out the whole command: #$.jpg needs the escaped form for
    // its # and cannot have it for its $, while a$b.jpg above goes plain.
    EXPECT_FALSE(detail::StayOpenCanCarry({"-json", "#$.jpg"}));
}

// The file's access time moves between two reads; everything else is equal.
std::string withoutAccessTime(std::string text) {
    // Erases from the key up to the line break, which stays, so the lines around it still compare.
    // Text without the key comes back unchanged.
    const auto at = text.find("\"System:FileAccessDate\"");
    if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
    return text;
}

// The same arguments, in the same order, that Runner::ReadJson passes, so the comparison covers
// the command the program itself uses for reading.
std::vector<std::string> readArgs(const std::string& path) {
    return {"-json", "-G1", "-a", "-charset", "filename=utf8", PathArgument(path)};
}

// The pool's answer to every command equals a one-shot run's: output,
// failure and message, for plain, broken and oddly named files.
TEST(Pool, AnswersAsOneShotRuns) {
    TempDir dir;
    const std::vector<std::string> paths = {
        CopyFixture("photo.jpg", dir, "photo.jpg"),
        CopyFixture("empty.jpg", dir, "empty.jpg"),
        CopyFixture("corrupt.jpg", dir, "corrupt.jpg"),
        dir / "missing.jpg",
        CopyFixture("photo.png", dir, "new\nline \\ back\\slash.png"),
        CopyFixture("photo.png", dir, "\ttab and\rcr.png"),
        CopyFixture("other-only.png", dir, " leading.png"),
        CopyFixture("other-only.png", dir, "#hash.png"),
        CopyFixture("other-only.png", dir, "a$b@c.png"),
        CopyFixture("other-only.png", dir, "#$ goes alone.png"),
    };
    const Runner oneShot = Runner{ExifToolPath()};
    Runner pooled = Runner{ExifToolPath()};
    // With a single place, the files that fail are followed by good ones on the same process, so
    // anything left over from one answer would show up in the next.
    pooled.Processes = std::make_shared<Pool>(ExifToolPath(), 1);
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        const auto want = oneShot.Run(Context::Background(), readArgs(path));
        const auto got = pooled.Run(Context::Background(), readArgs(path));
        // Must be an ASSERT: the branches below read the output or the error of both runs, which
        // is only valid when both ended the same way.
        ASSERT_EQ(got.ok(), want.ok());
        if (want.ok()) {
            EXPECT_EQ(withoutAccessTime(*got), withoutAccessTime(*want));
        } else {
            EXPECT_EQ(got.Kind(), want.Kind());
            EXPECT_EQ(got.message(), want.message());
        }
    }
    EXPECT_EQ(pooled.Processes->Started(), 1) << "one process served every command";
}

// Four threads compete for two processes, so commands have to wait for a place and reuse what is
// there. The threads only count matches, 4 x 3 = 12 if none got another's output or a failure, and
// the main thread checks the total after joining them.
TEST(Pool, SharedAcrossThreadsWithinItsSize) {
    TempDir dir;
    const auto path = CopyFixture("photo.jpg", dir, "photo.jpg");
    const auto want = withoutAccessTime(Runner{ExifToolPath()}.Run(Context::Background(), readArgs(path)).value());
    Pool pool(ExifToolPath(), 2);
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 3; ++i) {
                const auto out = pool.Run(Context::Background(), readArgs(path), std::chrono::seconds(60), RunLimits{});
                if (out.ok() && withoutAccessTime(*out) == want) ++right;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(right, 12);
    EXPECT_EQ(pool.Started(), 2);
}

// A fake whose command for "hang.jpg" never ends, "die.jpg" ends the whole
// process, "flood.jpg" prints without end, and every other command answers.
std::string faultyExifTool(const TempDir& dir) {
    // The loop leaves the last argument in `last`, which is where the test puts the file name. For
    // die.jpg the shell kills its parent, not just itself, so that the process serving the
    // commands is lost and not only one command.
    return WriteScript(dir / "exiftool", R"(for a in "$@"; do last="$a"; done
case "$last" in
  *hang.jpg) exec sleep 600 ;;
  *die.jpg) kill -9 $PPID; exit 1 ;;
  *flood.jpg) exec yes '[{"SourceFile":"x"}]' ;;
esac
printf '[{"SourceFile":"%s"}]\n' "$last"
)");
}

TEST(Pool, AFaultCostsOnlyItsProcess) {
    TempDir dir;
    Pool pool(faultyExifTool(dir), 1);
    RunLimits limits;
    // One megabyte is ample for the short answers and makes flood.jpg hit the cap quickly, long
    // before its 60 s limit.
    limits.MaxStdout = 1 << 20;
    auto runOn = [&](const std::string& name, const Context& ctx, Clock::duration limit = std::chrono::seconds(60)) {
        return pool.Run(ctx, {"-json", name}, limit, limits);
    };
    EXPECT_EQ(runOn("a.jpg", Context::Background()).value(), "[{\"SourceFile\":\"a.jpg\"}]\n");

    // The limit is the command's own here, as the background context has no deadline; that is why
    // the kind is TimedOut and the message names 0.3 s.
    const auto timedOut = runOn("hang.jpg", Context::Background(), std::chrono::milliseconds(300));
    ASSERT_FALSE(timedOut.ok());
    EXPECT_EQ(timedOut.Kind(), ErrorKind::TimedOut);
    EXPECT_EQ(timedOut.message(), "exiftool timed out after 0.3 s");

    auto [ctx, cancel] = Context::WithCancel(Context::Background());
    // The init-capture copies `cancel`, since a structured binding cannot be captured directly
    // before C++20. The pause gives the command time to be under way when the cancel comes.
    std::thread canceller([cancel = cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel();
    });
    const auto cancelled = runOn("hang.jpg", ctx);
    canceller.join();
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.Kind(), ErrorKind::Cancelled);
    EXPECT_EQ(cancelled.message(), "exiftool exited with code -1");

    const auto died = runOn("die.jpg", Context::Background());
    ASSERT_FALSE(died.ok());
    EXPECT_EQ(died.Kind(), ErrorKind::ExitStatus);
    EXPECT_EQ(died.message(), "ExifTool stopped unexpectedly.");

    const auto flooded = runOn("flood.jpg", Context::Background());
    ASSERT_FALSE(flooded.ok());
    EXPECT_EQ(flooded.Kind(), ErrorKind::OutputTooLarge);
    EXPECT_EQ(flooded.message(), "metadata too large");

    EXPECT_EQ(runOn("b.jpg", Context::Background()).value(), "[{\"SourceFile\":\"b.jpg\"}]\n");
    // Counted through the test: a.jpg and the first hang.jpg share process 1, the cancelled
    // hang.jpg runs on 2, die.jpg on 3, flood.jpg on 4 and b.jpg on 5. A pool that restarted after
    // good commands too would go past 5.
    EXPECT_EQ(pool.Started(), 5) << "each fault replaced its process, and only then";
}

// The real ExifTool behind a script that notes in `pidFile` the pid it runs under.
std::string pidNotingExifTool(const TempDir& dir, const std::string& pidFile) {
    const auto exiftool = dir / "exiftool";
    // The shell writes its own pid and then becomes ExifTool through exec, which keeps the pid, so
    // the number noted is that of the real process. Appending gives one line per start, oldest
    // first.
    WriteFile(exiftool,
              "#!/bin/sh\necho $$ >> " + ShellQuote(pidFile) + "\nexec " + ShellQuote(ExifToolPath()) + " \"$@\"\n");
    ::chmod(exiftool.c_str(), 0755);
    return exiftool;
}

std::vector<pid_t> pidsIn(const std::string& pidFile) {
    std::vector<pid_t> pids;
    std::istringstream lines(ReadFile(pidFile));
    for (std::string line; std::getline(lines, line);) pids.push_back(std::stoi(line));
    return pids;
}

// The inner scope ends the pool before the pids are checked. Signal 0 sends nothing and only asks
// whether the pid exists; a zombie still exists, so the pool must have reaped its processes as
// well as stopped them.
TEST(Pool, EndsItsProcessesCleanly) {
    TempDir dir;
    const auto pidFile = dir / "pids";
    const auto exiftool = pidNotingExifTool(dir, pidFile);
    {
        Pool pool(exiftool, 1);
        ASSERT_TRUE(pool.Run(Context::Background(), {"-ver"}, std::chrono::seconds(60), RunLimits{}).ok());
    }
    const auto pids = pidsIn(pidFile);
    ASSERT_FALSE(pids.empty());
    for (const pid_t pid : pids) EXPECT_NE(::kill(pid, 0), 0) << "process " << pid << " outlived the pool";
}

// A program that ends without a word (as the window does, or a crash) takes
// its ExifTool processes with it: waiting on a closed input, they would
// otherwise poll for commands forever.
TEST(Pool, ProcessesEndWithTheProgram) {
    TempDir dir;
    const auto pidFile = dir / "pids";
    const auto exiftool = pidNotingExifTool(dir, pidFile);
    // The pool has to belong to a separate program that can end while its ExifTool is still
    // running. The child leaves through _exit, which runs no destructors, neither the pool's nor
    // those of its copies of this test's objects.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* pool = new Pool(exiftool, 1);
        const bool ok = pool->Run(Context::Background(), {"-ver"}, std::chrono::seconds(60), RunLimits{}).ok();
        ::_exit(ok ? 0 : 1);  // the pool is never destroyed
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit code 0 means the command was answered, so an ExifTool process really was running when
    // its program ended.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto pids = pidsIn(pidFile);
    ASSERT_FALSE(pids.empty());
    const pid_t exiftoolPid = pids.front();
    bool gone = false;
    // ExifTool was the child's child, so this process cannot wait for it with waitpid and has to
    // ask for its pid repeatedly, for up to 100 x 50 ms = 5 s.
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = ::kill(exiftoolPid, 0) != 0;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(gone) << "ExifTool " << exiftoolPid << " outlived its program";
}

TEST(Pool, SizeFromTheEnvironment) {
    const struct {
        const char* value;
        int want;
    } cases[] = {{"3", 3}, {"1", 1}, {"64", 64}};
    // PoolSize has to read the variable anew on each call, since the value changes between calls
    // within one process.
    for (const auto& c : cases) {
        setenv("NIMBREL_EXIFTOOL_PROCESSES", c.value, 1);
        EXPECT_EQ(PoolSize(), c.want) << c.value;
    }
    unsetenv("NIMBREL_EXIFTOOL_PROCESSES");
    // The default depends on the machine, so only its range can be checked. It is kept to compare
    // with the bad values below: those fall back to it and are not clamped, 65 does not become 64,
    // and 3x is not read as 3.
    const int byCores = PoolSize();
    EXPECT_GE(byCores, 1);
    EXPECT_LE(byCores, 4);
    for (const char* bad : {"0", "-2", "65", "two", "3x", ""}) {
        setenv("NIMBREL_EXIFTOOL_PROCESSES", bad, 1);
        EXPECT_EQ(PoolSize(), byCores) << "'" << bad << "' is ignored";
    }
    // Removed again because the environment is shared by the whole process, and later tests would
    // otherwise run with the last value set here.
    unsetenv("NIMBREL_EXIFTOOL_PROCESSES");
}

}  // namespace
}  // namespace nimbrel::exiftool
