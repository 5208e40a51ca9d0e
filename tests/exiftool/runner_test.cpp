#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "exiftool/runner.hpp"
#include "support/test_support.hpp"

namespace nimbrel::exiftool {
namespace {

using namespace nimbrel::testing;

TEST(RunError, MessageForms) {
    EXPECT_EQ((RunError{{}, 1, "  Error: File not found - x.jpg\n"}).Error(),
              "exiftool exited with code 1: Error: File not found - x.jpg");
    EXPECT_EQ((RunError{{}, 2, " \n\t "}).Error(), "exiftool exited with code 2");
    EXPECT_EQ((RunError{{}, -1, ""}).Error(), "exiftool exited with code -1");
}

TEST(Runner, ReportsExitCodeAndStandardErrorOfAFailedRun) {
    TempDir dir;
    const auto fake = WriteScript(dir / "exiftool", "echo partial; echo '  broken pipe dream ' >&2; exit 3");
    auto out = NewRunner(fake).run(Context::Background(), {"-ver"});
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.Err->ExitCode, 3);
    EXPECT_EQ(out.Err->Stderr, "  broken pipe dream \n");
    EXPECT_EQ(out.Err->Args, std::vector<std::string>{"-ver"});
    EXPECT_EQ(out.Err->Error(), "exiftool exited with code 3: broken pipe dream");
    EXPECT_EQ(out.Stdout, "partial\n");
}

TEST(Runner, MissingExecutableHasNoExitCode) {
    TempDir dir;
    auto out = NewRunner(dir / "deleted-exiftool").ReadJSON(Context::Background(), "x.jpg");
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.Err->Error(), "exiftool exited with code -1");
}

TEST(Runner, PassesEachArgumentWhole) {
    TempDir dir;
    const auto fake = WriteScript(dir / "exiftool", R"(for a in "$@"; do printf '[%s]' "$a"; done)");
    auto out = NewRunner(fake).ReadJSON(Context::Background(), "my photo; rm -rf x.jpg");
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out.Stdout, "[-json][-G1][-a][-charset][filename=utf8][./my photo; rm -rf x.jpg]");

    auto write = NewRunner(fake).run(Context::Background(), {});
    ASSERT_TRUE(write.ok());
}

TEST(Runner, PathsNeverReadAsOptions) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"-all=.jpg", "./-all=.jpg"},
        {"\xe2\x88\x92" "all=.jpg", "./\xe2\x88\x92" "all=.jpg"},
        {"sub/-x.jpg", "./sub/-x.jpg"},
        {"/abs/-x.jpg", "/abs/-x.jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(PathArgument(c.in), c.out);
}

TEST(Runner, WriteCommandsPutRemovalArgumentsFirst) {
    TempDir dir;
    const auto fake = WriteScript(dir / "exiftool", R"(for a in "$@"; do printf '[%s]' "$a"; done > )" +
                                                        ShellQuote(dir / "args"));
    const std::vector<std::string> removal = {"-gps:all=", "-artist="};
    ASSERT_FALSE(NewRunner(fake).WriteArgs(Context::Background(), "in.jpg", "/out/o.jpg", removal).has_value());
    EXPECT_EQ(ReadFile(dir / "args"), "[-gps:all=][-artist=][-o][/out/o.jpg][-charset][filename=utf8][./in.jpg]");
    ASSERT_FALSE(NewRunner(fake).WriteArgsInPlace(Context::Background(), "/in/-a.jpg", removal).has_value());
    EXPECT_EQ(ReadFile(dir / "args"), "[-gps:all=][-artist=][-overwrite_original][-charset][filename=utf8][/in/-a.jpg]");
    EXPECT_EQ(removal.size(), 2u);
}

TEST(Runner, VersionIsTrimmed) {
    TempDir dir;
    const auto fake = WriteScript(dir / "exiftool", R"(printf ' 12.57\n')");
    EXPECT_EQ(NewRunner(fake).Version(Context::Background()).value(), "12.57");
    EXPECT_EQ(NewRunner(ExifToolPath()).Version(Context::Background()).value(), Capture("/usr/bin/exiftool -ver").substr(0, 5));
}

bool processAlive(pid_t pid) { return ::kill(pid, 0) == 0; }

pid_t waitForPid(const std::string& file) {
    for (int i = 0; i < 500; ++i) {
        const auto text = ReadFile(file);
        if (!text.empty() && text.back() == '\n') return std::stoi(text);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

TEST(Runner, CancellingKillsAHangingChildAndReapsIt) {
    TempDir dir;
    const auto fake = WriteScript(dir / "exiftool", "echo $$ > " + ShellQuote(dir / "pid") + "; exec sleep 60");
    auto [ctx, cancel] = Context::WithCancel(Context::Background());
    std::thread canceller([&, cancel = cancel] {
        const pid_t pid = waitForPid(dir / "pid");
        EXPECT_GT(pid, 0);
        cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    auto out = NewRunner(fake).ReadJSON(ctx, "x.jpg");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    canceller.join();
    ASSERT_FALSE(out.ok());
    EXPECT_LT(elapsed, std::chrono::seconds(5)) << "the run must end when its context is cancelled";
    const pid_t pid = std::stoi(ReadFile(dir / "pid"));
    // Reaped: no zombie is left behind under our process.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_FALSE(processAlive(pid));
}

TEST(Runner, DeadlineEndsARun) {
    TempDir dir;
    const auto fake = WriteScript(dir / "exiftool", "exec sleep 60");
    auto [ctx, cancel] = Context::WithTimeout(Context::Background(), std::chrono::milliseconds(200));
    auto out = NewRunner(fake).Version(ctx);
    EXPECT_FALSE(out.ok());
    auto after = NewRunner(fake).Version(ctx);
    EXPECT_EQ(after.message(), "exiftool exited with code -1") << "an expired context starts nothing";
}

}  // namespace
}  // namespace nimbrel::exiftool
