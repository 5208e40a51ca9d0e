#include "cli/cli_fixture.hpp"
#include "support/test_support.hpp"

namespace nimbrel::testing {
namespace {

class Usage : public CliTest {};

TEST_F(Usage, MistakesOnTheCommandLineGiveStatusTwoAndTouchNothing) {
    const std::string jpg = CopyFixture("photo.jpg", dir, "photo.jpg");
    const std::string out = dir / "out";
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"inspect"},
        {"frobnicate", jpg},
        {"inspect", "--bogus", jpg},
        {"inspect", "--json", "--verbose", jpg},
        {"clean", jpg},                                          // neither --output nor --in-place
        {"clean", "--output", out, "--in-place", jpg},           // both
        {"clean", "--in-place", "--suffix", "_x", jpg},          // a suffix names copies only
        {"clean", "--output", out, "--discard-backups", jpg},    // copies make no backup
        {"clean", "--output", out, "--categories", "gps", jpg},  // not the custom profile
        {"clean", "--output", out, "--profile", "privacy", "--categories", "gps", jpg},
        {"clean", "--output", out, "--profile", "custom", "--categories", "gps,other", jpg},
        {"clean", "--output", out, "--profile", "everything", jpg},
        {"clean", "--output", out, "--preserve-timestamps", "--remove-timestamps", jpg},
        {"report", jpg},
        {"report", "--csv", dir / "r.csv", "--json", dir / "r.json", jpg},
        {"report", "--csv", dir / "r.csv"},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        const auto result = run(args);
        EXPECT_EQ(result.status, 2) << line;
        EXPECT_NE(result.err, "") << line;
        EXPECT_EQ(result.out, "") << line;
    }
    EXPECT_EQ(ReadFile(jpg), ReadFile(Fixture("photo.jpg")));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(dir / "photo.bak.jpg"));
    EXPECT_FALSE(fs::exists(dir / "r.csv"));
}

TEST_F(Usage, MissingExifToolGivesStatusTwoWithTheServicesMessage) {
    const std::string missing = dir / "no-exiftool";
    const std::string message =
        "nimbrel-cli: ExifTool engine is not available: NIMBREL_EXIFTOOL_PATH is set but does not point to a file: " +
        missing + "\n";
    CliOptions options;
    options.env["NIMBREL_EXIFTOOL_PATH"] = missing;
    const std::vector<std::vector<std::string>> cases = {
        {"inspect", Fixture("photo.jpg")},
        {"clean", "--output", dir / "out", Fixture("photo.jpg")},
        {"report", "--json", dir / "r.json", Fixture("photo.jpg")},
        {"--version"},
    };
    for (const auto& args : cases) {
        const auto result = run(args, options);
        EXPECT_EQ(result.status, 2) << args[0];
        EXPECT_EQ(result.err, message) << args[0];
    }
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_FALSE(fs::exists(dir / "r.json"));
}

TEST_F(Usage, VersionNamesTheProgramAndExifTool) {
    const auto result = run({"--version"});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string exiftool = Capture(ShellQuote(ExifToolPath()) + " -ver");
    EXPECT_EQ(result.out, "nimbrel-cli 1.0.1\nExifTool " + exiftool);
}

TEST_F(Usage, HelpDocumentsEveryOption) {
    const std::vector<std::string> inspect = {"--json", "--verbose"};
    const std::vector<std::string> clean = {"--profile",           "--categories",      "--preserve-timestamps",
                                            "--remove-timestamps", "--output",          "--suffix",
                                            "--in-place",          "--discard-backups", "--json"};
    const std::vector<std::string> report = {"--csv", "--json"};
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> options;
    } cases[] = {
        {{"--help"},
         {"--version", "--help", "inspect", "clean", "report", "--verbose", "--profile", "--categories",
          "--preserve-timestamps", "--remove-timestamps", "--output", "--suffix", "--in-place", "--discard-backups",
          "--csv", "Exit status"}},
        {{"inspect", "--help"}, inspect},
        {{"clean", "--help"}, clean},
        {{"report", "--help"}, report},
    };
    for (const auto& c : cases) {
        const auto result = run(c.args);
        EXPECT_EQ(result.status, 0) << c.args[0];
        for (const auto& option : c.options)
            EXPECT_NE(result.out.find(option), std::string::npos) << c.args[0] << " does not mention " << option;
    }
}

}  // namespace
}  // namespace nimbrel::testing
