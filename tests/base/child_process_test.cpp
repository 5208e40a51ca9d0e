/*
 * Runs small shell scripts through RunChild and checks how each run is reported: exited, lost to a
 * signal, over its output cap, timed out, cancelled or never started. RunChild gives an error when
 * the program cannot be started; any other ending is a result with End, ExitCode and the two
 * outputs. Scripts whose process must be gone afterwards write their pid to a file, which
 * expectReaped reads once the run is over. The files "pid" and "started" are thus the tests' view
 * into the child.
 */
#include "base/child_process.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "support/test_support.hpp"

namespace nimbrel {
namespace {

using namespace nimbrel::testing;

// 1 << 20 is 1,048,576 bytes for each output, far more than these scripts print, so the caps play
// no part.
constexpr ChildLimits kRoomy{size_t{1} << 20, size_t{1} << 20};

// Taken anew at each call, so a run late in a loop still has its full minute.
Clock::time_point inAMinute() { return Clock::now() + std::chrono::minutes(1); }

// waitpid with WNOHANG gives 0 for a child still running and its pid for a zombie; -1 means there
// is no such child left to wait for. kill with signal 0 sends nothing and just tells whether the
// pid exists.
void expectReaped(const std::string& pidFile) {
    const auto text = ReadFile(pidFile);
    ASSERT_FALSE(text.empty()) << pidFile;
    const pid_t pid = std::stoi(text);
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << "no zombie is left behind";
    EXPECT_NE(::kill(pid, 0), 0) << "the child is gone";
}

// How a run ended, its exit code and both outputs, each as the child left them.
TEST(ChildProcess, AnExitedRunGivesItsCodeAndBothOutputs) {
    TempDir dir;
    struct Case {
        std::string script;
        ChildEnd end;
        int code;
        std::string out, err;
    } cases[] = {
        {"printf 'out\\n'; printf 'err' >&2", ChildEnd::Exited, 0, "out\n", "err"},
        {"printf 'x'; printf ' why \\n' >&2; exit 3", ChildEnd::Exited, 3, "x", " why \n"},
        {"exit 255", ChildEnd::Exited, 255, "", ""},
        // A signal leaves no exit code.
        {"printf 'last words' >&2; kill -9 $$", ChildEnd::Lost, -1, "", "last words"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const auto run = RunChild(Context::Background(), {WriteScript(dir / "child", c.script)}, inAMinute(), kRoomy);
        // A non-zero exit code or a death by signal is still a successful RunChild; the caller
        // learns of it from End and ExitCode.
        ASSERT_TRUE(run.ok()) << run.message();
        EXPECT_EQ(run->End, c.end);
        EXPECT_EQ(run->ExitCode, c.code);
        // Compared byte for byte: the newline of "out\n" and the blanks around " why \n" must not
        // be trimmed.
        EXPECT_EQ(run->Stdout, c.out);
        EXPECT_EQ(run->Stderr, c.err);
    }
}

TEST(ChildProcess, ArgumentsReachTheChildWhole) {
    TempDir dir;
    // The brackets show where each argument begins and ends, so the empty one appears as [] and "a
    // b" would show if split. $HOME stays as written because no shell reads the arguments on the
    // way.
    const auto child = WriteScript(dir / "child", R"(for a in "$@"; do printf '[%s]' "$a"; done)");
    const auto run =
        RunChild(Context::Background(), {child, "a b", "", "-x", "file:c;d", "$HOME"}, inAMinute(), kRoomy);
    ASSERT_TRUE(run.ok()) << run.message();
    EXPECT_EQ(run->Stdout, "[a b][][-x][file:c;d][$HOME]");
}

TEST(ChildProcess, AProgramThatCannotStartGivesTheReasonAlone) {
    TempDir dir;
    const std::string notExecutable = dir / "child";
    WriteFile(notExecutable, "#!/bin/sh\nexit 0\n");
    // Without any execute bit the kernel refuses to run the file even for root, so the case holds
    // for every user.
    ASSERT_EQ(::chmod(notExecutable.c_str(), 0644), 0);
    const struct {
        std::string path, reason;
    } cases[] = {
        {dir / "missing", "No such file or directory"},
        {notExecutable, "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto run = RunChild(Context::Background(), {c.path}, inAMinute(), kRoomy);
        ASSERT_FALSE(run.ok());
        EXPECT_EQ(run.Kind(), ErrorKind::SpawnFailed);
        // The system's text alone, with no path or call name before it.
        EXPECT_EQ(run.message(), c.reason);
    }
}

// Standard output past its cap ends the run; standard error is cut at its cap
// and read on, so the child runs to its end.
TEST(ChildProcess, OutputCaps) {
    TempDir dir;
    // $$ is the shell's pid, and "exec yes" keeps it, so the file names the very process that must
    // be gone.
    const std::string notePid = "echo $$ > " + ShellQuote(dir / "pid") + "; ";
    // Exactly 1000 bytes on standard output still count as within the cap of 1000. In the last
    // case 3,000,000 bytes go to standard error and 1000 are kept; exit code 4 proves the script
    // got past head, which would have blocked on a full pipe had nobody read on.
    struct Case {
        std::string script;
        ChildEnd end;
        int code;
        size_t stderrSize;
    } cases[] = {
        {"head -c 1000 /dev/zero", ChildEnd::Exited, 0, 0},
        {notePid + "exec yes", ChildEnd::OutputTooLarge, -1, 0},
        {"head -c 3000000 /dev/zero >&2; exit 4", ChildEnd::Exited, 4, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // A pid file from the case before would make the check at the end of the loop look at the
        // wrong process.
        std::filesystem::remove(dir / "pid");
        const auto run =
            RunChild(Context::Background(), {WriteScript(dir / "child", c.script)}, inAMinute(), {1000, 1000});
        ASSERT_TRUE(run.ok()) << run.message();
        EXPECT_EQ(run->End, c.end);
        EXPECT_EQ(run->ExitCode, c.code);
        EXPECT_LE(run->Stdout.size(), 1000u);
        EXPECT_EQ(run->Stderr.size(), c.stderrSize);
        if (std::filesystem::exists(dir / "pid")) expectReaped(dir / "pid");
    }
}

// A child that ignores the polite signals still ends at the deadline, the
// earlier of the run's and the context's, and is reaped.
TEST(ChildProcess, TheEarlierDeadlineEndsAChildThatIgnoresSignals) {
    TempDir dir;
    // Signals ignored by the shell stay ignored in each sleep it starts, and the loop never ends
    // by itself. A signal that cannot be ignored has to end it.
    const auto child = WriteScript(
        dir / "child", "trap '' TERM INT HUP; echo $$ > " + ShellQuote(dir / "pid") + "; while :; do sleep 1; done");
    const struct {
        const char* name;
        // One limit is 300 ms and the other a minute, then the reverse, so honouring just one of
        // the two deadlines fails a case. The short one still leaves the script time to note its
        // pid.
        Clock::duration contextLimit, runLimit;
    } cases[] = {
        {"the run's deadline", std::chrono::minutes(1), std::chrono::milliseconds(300)},
        {"the context's deadline", std::chrono::milliseconds(300), std::chrono::minutes(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "pid");
        auto [ctx, stop] = Context::WithTimeout(Context::Background(), c.contextLimit);
        const auto run = RunChild(ctx, {child}, Clock::now() + c.runLimit, kRoomy);
        ASSERT_TRUE(run.ok()) << run.message();
        EXPECT_EQ(run->End, ChildEnd::TimedOut);
        EXPECT_EQ(run->ExitCode, -1);
        expectReaped(dir / "pid");
    }
}

TEST(ChildProcess, ACancelFromAnotherThreadEndsTheRun) {
    TempDir dir;
    // exec lets sleep take over the noted pid. Its 30 seconds are less than the run's minute, so a
    // lost cancel would show as Exited, not as TimedOut.
    const auto child = WriteScript(dir / "child", "echo $$ > " + ShellQuote(dir / "pid") + "; exec sleep 30");
    auto [ctx, cancel] = Context::WithCancel(Context::Background());
    // Cancelling waits for the pid file, so that the child is running by then; a context cancelled
    // earlier would start nothing. The init-capture gives the thread its own copy of cancel.
    std::thread canceller([&, cancel = cancel] {
        EXPECT_GT(WaitForPid(dir / "pid"), 0);
        cancel();
    });
    const auto run = RunChild(ctx, {child}, inAMinute(), kRoomy);
    // Joined before any ASSERT can return, because destroying a joinable thread ends the whole
    // program.
    canceller.join();
    ASSERT_TRUE(run.ok()) << run.message();
    EXPECT_EQ(run->End, ChildEnd::Cancelled);
    expectReaped(dir / "pid");
}

TEST(ChildProcess, ACancelledContextStartsNothing) {
    TempDir dir;
    const auto child = WriteScript(dir / "child", ": > " + ShellQuote(dir / "started"));
    auto [cancelled, cancel] = Context::WithCancel(Context::Background());
    cancel();
    auto [expired, stop] = Context::WithTimeout(Context::Background(), std::chrono::milliseconds(0));
    for (const Context& ctx : {cancelled, expired}) {
        const auto run = RunChild(ctx, {child}, inAMinute(), kRoomy);
        ASSERT_TRUE(run.ok()) << run.message();
        // A deadline that had passed before the start counts as Cancelled here, unlike one reached
        // during the run, which gives TimedOut.
        EXPECT_EQ(run->End, ChildEnd::Cancelled);
        EXPECT_FALSE(std::filesystem::exists(dir / "started"));
    }
    // The same child run on a live context marks its start.
    ASSERT_TRUE(RunChild(Context::Background(), {child}, inAMinute(), kRoomy).ok());
    // Shows that the script does leave its mark, without which the absence checked above would
    // prove nothing.
    EXPECT_TRUE(std::filesystem::exists(dir / "started"));
}

// Given to RunChild as the setup. A umask survives exec, so the script can print the one set here.
void setRestrictiveUmask() { ::umask(077); }

TEST(ChildProcess, TheSetupRunsInTheChildOnly) {
    TempDir dir;
    const auto child = WriteScript(dir / "child", "umask");
    // Fixes the parent's umask at 022 so that the plain run has a known answer, "0022".
    const mode_t ours = ::umask(022);
    const auto run = RunChild(Context::Background(), {child}, inAMinute(), kRoomy, setRestrictiveUmask);
    const auto plain = RunChild(Context::Background(), {child}, inAMinute(), kRoomy);
    // Puts the old umask back and returns the current one in a single call, before an ASSERT could
    // leave the test with 022 in force.
    const mode_t after = ::umask(ours);
    ASSERT_TRUE(run.ok()) << run.message();
    EXPECT_EQ(run->Stdout, "0077\n");
    ASSERT_TRUE(plain.ok()) << plain.message();
    EXPECT_EQ(plain->Stdout, "0022\n") << "a run without the setup gets the parent's umask";
    EXPECT_EQ(after, 022) << "the parent's umask is untouched";
}

}  // namespace
}  // namespace nimbrel
