// Persistent processes that die between commands or never get going: the
// command that meets the loss fails with a plain reason, the next one gets a
// new process, and nothing waits forever.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "exiftool/pool.hpp"
#include "support/test_support.hpp"

namespace nimbrel::exiftool {
namespace {

using namespace nimbrel::testing;
using namespace std::chrono_literals;

// Longer than any of these commands takes: a command still waiting then
// fails as cancelled or timed out, which the tests tell apart from the
// failure they expect, instead of hanging.
constexpr auto kNoHang = 30s;

// The text of /proc/PID/FILE; empty once the process is gone.
std::string procText(pid_t pid, const char* file) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// This program's children that run in ExifTool's persistent mode.
std::vector<pid_t> stayOpenChildren() {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        const std::string stat = procText(pid, "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // After the name: the state, then the parent's pid.
        if (std::stoi(stat.substr(close + 4)) != ::getpid()) continue;
        if (procText(pid, "cmdline").find(std::string("-stay_open\0True", 15)) != std::string::npos)
            found.push_back(pid);
    }
    return found;
}

// Gone, or a zombie nobody has reaped yet.
bool ended(pid_t pid) {
    const std::string stat = procText(pid, "stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || stat.substr(close + 2, 1) == "Z";
}

TEST(PoolFaults, AProcessKilledWhileIdleCostsOneCommand) {
    const auto timed = Context::WithTimeout(Context::Background(), kNoHang);
    const Context& ctx = timed.first;
    const auto version = Runner{ExifToolPath()}.Version(ctx);
    ASSERT_TRUE(version.ok()) << version.message();
    Pool pool(ExifToolPath(), 1);
    auto ver = [&] { return pool.Run(ctx, {"-ver"}, kNoHang, RunLimits{}); };
    ASSERT_EQ(ver().value(), *version + "\n");

    const auto children = stayOpenChildren();
    ASSERT_EQ(children.size(), 1u) << "the pool's one ExifTool process";
    const pid_t first = children.front();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    for (int i = 0; i < 500 && !ended(first); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(ended(first));

    const auto lost = ver();
    ASSERT_FALSE(lost.ok());
    EXPECT_EQ(lost.Kind(), ErrorKind::ExitStatus);
    EXPECT_EQ(lost.message(), "ExifTool stopped unexpectedly.");

    const auto next = ver();
    ASSERT_TRUE(next.ok()) << next.message();
    EXPECT_EQ(*next, *version + "\n");
    EXPECT_EQ(pool.Started(), 2);
    const auto now = stayOpenChildren();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now.front(), first);
}

TEST(PoolFaults, AProgramThatCannotServeFailsEveryCommandPlainly) {
    TempDir dir;
    // Written whole: a script from WriteScript would answer in the persistent mode.
    const auto notExecutable = dir / "not-executable";
    WriteFile(notExecutable, "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(::chmod(notExecutable.c_str(), 0644), 0);
    const auto exitsAtOnce = dir / "exits-at-once";
    WriteFile(exitsAtOnce, "#!/bin/sh\necho 'exiftool: broken install' >&2\nexit 2\n");
    ASSERT_EQ(::chmod(exitsAtOnce.c_str(), 0755), 0);
    const struct {
        std::string path;
        ErrorKind kind;
        std::string message;
        // Whether the message must be the whole of it or may hold more before it.
        bool whole;
    } cases[] = {
        {dir / "missing", ErrorKind::SpawnFailed,
         "could not start ExifTool at " + dir / "missing" + ": No such file or directory", true},
        {notExecutable, ErrorKind::SpawnFailed, "could not start ExifTool at " + notExecutable + ": Permission denied",
         true},
        // Its standard error follows when it was read before the process was
        // found gone; the reason always opens the message.
        {exitsAtOnce, ErrorKind::ExitStatus, "ExifTool stopped unexpectedly", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto timed = Context::WithTimeout(Context::Background(), kNoHang);
        const Context& ctx = timed.first;
        Pool pool(c.path, 1);
        // More commands than the pool has places: a failed start gives its place back.
        for (int i = 0; i < 3; ++i) {
            const auto out = pool.Run(ctx, {"-ver"}, kNoHang, RunLimits{});
            ASSERT_FALSE(out.ok()) << "command " << i;
            EXPECT_EQ(out.Kind(), c.kind) << "command " << i << ": " << out.message();
            const std::string& message = out.message();
            if (c.whole) {
                EXPECT_EQ(message, c.message) << "command " << i;
            } else {
                EXPECT_TRUE(message == c.message + "." ||
                            message == c.message + " (ExifTool: exiftool: broken install).")
                    << message;
            }
        }
        EXPECT_EQ(pool.Started(), 3) << "each command tried a process of its own";
    }
}

}  // namespace
}  // namespace nimbrel::exiftool
