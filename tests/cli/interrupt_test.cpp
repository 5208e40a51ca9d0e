#include <signal.h>
#include <algorithm>

#include "cli/cli_fixture.hpp"

namespace nimbrel::testing {
namespace {

const std::string kInterrupted =
    "nimbrel-cli: Interrupted: the files not yet cleaned are cancelled. Press Ctrl+C again to quit at once.\n";

class Interrupt : public CliTest {
protected:
    void SetUp() override {
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) CopyFixture("photo.jpg", dir, std::string("in/") + name);
    }
    // ExifTool, run through a script whose `case` branches can make some runs
    // leave the mark and take their time, so that the batch can be caught at it.
    void fakeExifTool(const std::string& branches) {
        WriteScript(dir / "slow-exiftool", "mark=" + ShellQuote(mark) + "\n" + "case \" $* \" in\n" + branches +
                                               "esac\n"
                                               "exec /usr/bin/exiftool \"$@\"");
        options.env["NIMBREL_EXIFTOOL_PATH"] = dir / "slow-exiftool";
    }
    static constexpr const char* kSleep = "sleep 4 </dev/null >/dev/null 2>&1";
    // Every write is slow.
    void slowWrites() {
        fakeExifTool(std::string("  *' -o '*|*' -overwrite_original '*) touch \"$mark\"; ") + kSleep + ";;\n");
    }
    // The first read is slow.
    void slowFirstRead() {
        fakeExifTool(std::string("  *' -json '*) if [ ! -e \"$mark\" ]; then touch \"$mark\"; ") + kSleep + "; fi;;\n");
    }
    // Ctrl+C once the mark is there; a second one, if asked, once the first
    // has been acknowledged (two signals sent at once would merge into one).
    void interruptWhenMarked(bool twice) {
        options.whileRunning = [this, twice](pid_t pid, const std::string&, const std::string& err) {
            if (sent_ == 0 && fs::exists(mark)) {
                ::kill(pid, SIGINT);
                sent_ = 1;
            } else if (twice && sent_ == 1 && err.find(kInterrupted) != std::string::npos) {
                ::kill(pid, SIGINT);
                sent_ = 2;
            }
        };
    }
    const std::string mark = dir / "mark";
    CliOptions options;

private:
    int sent_ = 0;
};

TEST_F(Interrupt, CtrlCWhileCleaningCancelsTheRestAndSaysSoOnce) {
    slowWrites();
    interruptWhenMarked(false);
    const auto result = run({"clean", "--output", dir / "out", dir / "in"}, options);
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_EQ(result.err, kInterrupted);
    // Every write was ended, so nothing was written and no file failed: no
    // file gets a line, and the finish line counts them once.
    EXPECT_EQ(result.out, "Cleaned 0 of 3 files. 3 were not cleaned (cancelled).\n");
    EXPECT_TRUE(!fs::exists(dir / "out") || fs::is_empty(dir / "out")) << "nothing half-written is left";
}

TEST_F(Interrupt, FilesCleanedBeforeCtrlCKeepTheirLinesAndTheRestAreCountedOnce) {
    // One file at a time: the first write (a.jpg's) is quick, the next one is
    // slow and ended, and the last file never starts.
    const std::string first = dir / "first";
    fakeExifTool("  *' -o '*) if [ -e " + ShellQuote(first) + " ]; then touch \"$mark\"; " + kSleep + "; else touch " +
                 ShellQuote(first) + "; fi;;\n");
    options.env["NIMBREL_EXIFTOOL_PROCESSES"] = "1";
    interruptWhenMarked(false);
    const auto result = run({"clean", "--output", dir / "out", dir / "in"}, options);
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    const auto lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 2u) << result.out;
    EXPECT_EQ(lines[0].rfind("a.jpg: cleaned, ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1],
              "Cleaned 1 of 3 files. 2 were not cleaned (cancelled). Cleaned copies are in " + dir / "out" + ".");
    EXPECT_EQ(result.out.find(": failed"), std::string::npos) << result.out;
}

TEST_F(Interrupt, CtrlCWithJsonStillPrintsTheResults) {
    slowWrites();
    interruptWhenMarked(false);
    const auto result = run({"clean", "--json", "--output", dir / "out", dir / "in"}, options);
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    const auto results = nlohmann::json::parse(result.out);
    ASSERT_EQ(results.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(results[i]["fileId"], "f" + std::to_string(i + 1));
        EXPECT_EQ(results[i]["success"], false);
        EXPECT_EQ(results[i]["error"], "cancelled");
        EXPECT_EQ(results[i].value("path", ""), dir / (std::string("in/") + "abc"[i] + ".jpg"));
        EXPECT_FALSE(results[i].contains("outputPath")) << results[i];
        EXPECT_FALSE(results[i].contains("afterCount")) << results[i];
    }
}

TEST_F(Interrupt, CtrlCWhileInspectingCancelsEveryFileBeforeAnythingIsWritten) {
    slowFirstRead();
    interruptWhenMarked(false);
    const auto result = run({"clean", "--in-place", dir / "in"}, options);
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    // Nothing is cleaned, so there is nothing to list.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("Interrupted: "), std::string::npos) << result.err;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        EXPECT_EQ(ReadFile(dir / (std::string("in/") + name)), ReadFile(Fixture("photo.jpg"))) << name;
    EXPECT_FALSE(fs::exists(dir / "in/a.bak.jpg"));
}

TEST_F(Interrupt, ASecondCtrlCEndsTheProgramAtOnce) {
    // The first Ctrl+C comes while a.jpg's clean is checked, a read this
    // ExifTool makes slow: the second comes once the first is acknowledged,
    // while the program is still ending that read.
    const std::string written = dir / "written";
    fakeExifTool("  *' -o '*|*' -overwrite_original '*) touch " + ShellQuote(written) +
                 ";;\n"
                 "  *' -json '*) if [ -e " +
                 ShellQuote(written) + " ]; then touch \"$mark\"; " + kSleep + "; fi;;\n");
    interruptWhenMarked(true);
    const auto result = run({"clean", "--in-place", dir / "in"}, options);
    EXPECT_EQ(result.status, 130) << result.out << result.err;
    EXPECT_EQ(result.err, kInterrupted + "\n");
    EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace nimbrel::testing
