/*
 * Checks where and when the command draws its progress, and the exact text of the bar. Two tests
 * run the program with standard error as a terminal, one of them also without, and search what was
 * captured there. The expected bars come from cli::BarText itself, so its format is pinned only by
 * the last test, which compares it with literal strings.
 */
#include "cli/progress.hpp"
#include "cli/cli_fixture.hpp"

namespace nimbrel::testing {
namespace {

class Progress : public CliTest {};

TEST_F(Progress, DrawnOnStandardErrorOnlyWhenItIsATerminal) {
    const std::string jpg = CopyFixture("photo.jpg", dir, "in/a.jpg");
    const std::string png = CopyFixture("photo.png", dir, "in/b.png");
    const std::vector<std::string> args = {"clean", "-o", dir / "out", dir / "in"};

    const auto piped = run(args);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");

    CliOptions terminal;
    terminal.stderrTerminal = true;
    const auto drawn = run(args, terminal);
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    // Files finish in either order; the bar names the one that finished last.
    auto drawnWith = [&](int done, const char* a, const char* b) {
        // Either name is accepted for each count, as the finishing order is not fixed.
        return drawn.err.find(cli::BarText(done, 2, a)) != std::string::npos ||
               drawn.err.find(cli::BarText(done, 2, b)) != std::string::npos;
    };
    EXPECT_TRUE(drawnWith(1, "a.jpg", "b.png")) << drawn.err;
    EXPECT_TRUE(drawnWith(2, "a.jpg", "b.png")) << drawn.err;
    // The bar is erased at the end, and standard output carries only the results.
    ASSERT_GE(drawn.err.size(), 4u);
    EXPECT_EQ(drawn.err.substr(drawn.err.size() - 4), "\r\033[K");
    // One line for each of the two files and the finish line.
    EXPECT_EQ(Lines(drawn.out).size(), 3u) << drawn.out;
    EXPECT_EQ(drawn.out.find_first_of("\r\033["), std::string::npos) << drawn.out;
}

TEST_F(Progress, InspectionShowsASpinnerOnATerminal) {
    CliOptions terminal;
    terminal.stderrTerminal = true;
    const auto result = run({"inspect", Fixture("photo.jpg"), Fixture("doc.pdf")}, terminal);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("Reading 2 paths..."), std::string::npos) << result.err;
}

// The filled part is the width times done over total: 1 of 4 at width 8 fills two cells. A total
// of 0 leaves the bar empty, and a 50-character name is cut to 37 plus three dots.
TEST(ProgressBar, FillsInProportion) {
    EXPECT_EQ(cli::BarText(0, 4, "", 8), "[--------] 0/4");
    EXPECT_EQ(cli::BarText(1, 4, "a.jpg", 8), "[##------] 1/4 a.jpg");
    EXPECT_EQ(cli::BarText(4, 4, "d.jpg", 8), "[########] 4/4 d.jpg");
    EXPECT_EQ(cli::BarText(0, 0, "", 4), "[----] 0/0");
    EXPECT_EQ(cli::BarText(250, 1000, "", 4), "[#---] 250/1,000");
    EXPECT_EQ(cli::BarText(1, 1, std::string(50, 'n'), 2), "[##] 1/1 " + std::string(37, 'n') + "...");
}

}  // namespace
}  // namespace nimbrel::testing
