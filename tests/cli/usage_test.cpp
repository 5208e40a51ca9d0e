/*
 * Pins down the command line's contract: which argument combinations are refused, in what words
 * and with which exit status, and what the help and version texts contain. Several tests walk a
 * table of argument lists, pass each to run and compare the returned status, out and err. Refused
 * commands must also leave the disk alone, so sources are compared with their fixtures and output
 * paths are checked to be absent. Files made in dir stay there for the rest of a test, so one such
 * check after a loop covers the whole table.
 */
#include "cli/cli_fixture.hpp"
#include "support/test_support.hpp"

namespace nimbrel::testing {
namespace {

class Usage : public CliTest {};

TEST_F(Usage, MistakesOnTheCommandLineGiveStatusTwoAndTouchNothing) {
    const std::string jpg = CopyFixture("photo.jpg", dir, "photo.jpg");
    const std::string out = dir / "out";
    // The empty list is a call without a command. The file jpg exists, so a refusal comes from the
    // arguments themselves and not from an unreadable path, which would give status 1.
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
        // Requests the clean would refuse file by file are refused before any file is read.
        {"clean", "--output", out, "--profile", "custom", jpg},    // no categories
        {"clean", "--output", jpg, jpg},                           // a file where the folder goes
        {"report", "--csv", dir.path().string(), jpg},             // a folder where the report goes
        {"report", "--json", dir / "no-such-folder/r.json", jpg},  // nowhere to write it
    };
    for (const auto& args : cases) {
        // Joined for the failure messages only, so that a failing row can be told from the others.
        std::string line;
        for (const auto& a : args) line += a + " ";
        const auto result = run(args);
        EXPECT_EQ(result.status, 2) << line;
        EXPECT_EQ(result.out, "") << line;
        // One message, named as the program's, then where to look.
        const auto said = Lines(result.err);
        // Fatal, because the checks below index both lines.
        ASSERT_EQ(said.size(), 2u) << line << "\n" << result.err;
        // rfind with position 0 tests for a prefix and looks no further.
        EXPECT_EQ(said[0].rfind("nimbrel-cli: ", 0), 0u) << line << "\n" << result.err;
        // The prefix alone is not enough: some message has to follow it.
        EXPECT_GT(said[0].size(), std::string("nimbrel-cli: ").size()) << line;
        EXPECT_EQ(said[1], "Run 'nimbrel-cli --help' for usage.") << line;
    }
    // Two rows pass --in-place, so the source itself has to be compared and not just the output
    // paths.
    EXPECT_EQ(ReadFile(jpg), ReadFile(Fixture("photo.jpg")));
    EXPECT_FALSE(fs::exists(out));
    // This is the name an in-place clean would give the backup of photo.jpg, after the pattern
    // NAME.bak.EXT.
    EXPECT_FALSE(fs::exists(dir / "photo.bak.jpg"));
    EXPECT_FALSE(fs::exists(dir / "r.csv"));
}

// The messages that say what to do differ from the parser's own words.
TEST_F(Usage, UsageErrorsSayWhatIsWrongInWords) {
    // The fixture itself serves here, without a copy, as no row cleans in place.
    const std::string jpg = Fixture("photo.jpg");
    const std::string out = dir / "out";
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"inspect", "--bogus", jpg}, "nimbrel-cli: The following argument was not expected: --bogus"},
        {{"clean", jpg}, "nimbrel-cli: Say where the cleaned files go: either --output DIR or --in-place"},
        {{"clean", "--output", out, "--profile", "custom", jpg},
         "nimbrel-cli: --profile custom needs the categories to remove, as --categories "
         "gps,author,camera,software,company,comments,timestamps"},
        {{"clean", "--output", out, "--profile", "everything", jpg},
         "nimbrel-cli: --profile: \"everything\" is not a profile: use privacy, all or custom"},
        {{"clean", "--output", out, "--profile", "custom", "--categories", "gps,other", jpg},
         "nimbrel-cli: --categories: \"other\" is not a category: use gps, author, camera, software, company, "
         "comments, timestamps"},
        {{"clean", "--output", jpg, jpg}, "nimbrel-cli: --output: " + jpg + " is not a folder"},
        {{"report", jpg}, "nimbrel-cli: Say which report to write: either --csv FILE or --json FILE"},
    };
    for (const auto& c : cases) {
        const auto result = run(c.args);
        EXPECT_EQ(result.status, 2) << c.message;
        // Only the first line is compared, the second being the pointer to --help. at() throws if
        // nothing was printed, which fails the test instead of reading past the end.
        EXPECT_EQ(Lines(result.err).at(0), c.message);
    }
}

// A custom default profile from the settings needs its categories just the same.
TEST_F(Usage, ACustomDefaultProfileWithoutCategoriesIsAUsageError) {
    writeSettings(R"({"defaultProfile": "custom"})");
    const std::string jpg = CopyFixture("photo.jpg", dir, "photo.jpg");
    // The refused run and the comparison after it come first: the accepted run below cleans this
    // very file in place, after which it need not equal its fixture.
    const auto refused = run({"clean", "--in-place", jpg});
    EXPECT_EQ(refused.status, 2) << refused.out << refused.err;
    EXPECT_EQ(Lines(refused.err).at(0),
              "nimbrel-cli: The settings' default profile is custom: it needs the categories to remove, as "
              "--categories gps,author,camera,software,company,comments,timestamps");
    EXPECT_EQ(ReadFile(jpg), ReadFile(Fixture("photo.jpg")));

    // With custom coming from the settings, --categories is accepted without --profile, a use that
    // the first test above expects to be refused.
    const auto named = run({"clean", "--in-place", "--categories", "gps", jpg});
    EXPECT_EQ(named.status, 0) << named.out << named.err;
}

// 0: all went well; 1: some file or path failed; 2: nothing was tried.
TEST_F(Usage, ExitStatusSaysHowTheRunWent) {
    const std::string jpg = CopyFixture("photo.jpg", dir, "photo.jpg");
    const std::string corrupt = CopyFixture("corrupt.jpg", dir, "corrupt.jpg");
    const std::string missing = dir / "missing.jpg";
    // One good file does not hide a failed one, whichever comes first: jpg before corrupt and
    // missing before jpg both give 1. The cases share dir, so the later cleans find an out folder
    // that is already there.
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"inspect", jpg}, 0},
        {{"clean", "--output", dir / "out", jpg}, 0},
        {{"report", "--json", dir / "r.json", jpg}, 0},
        {{"--version"}, 0},
        {{"--help"}, 0},
        {{"inspect", corrupt}, 1},
        {{"inspect", missing}, 1},
        {{"clean", "--output", dir / "out", jpg, corrupt}, 1},
        {{"clean", "--output", dir / "out", missing, jpg}, 1},
        {{"report", "--csv", dir / "r.csv", missing, jpg}, 1},
        {{"inspect"}, 2},
        {{"clean", "--output", dir / "out", "--profile", "custom", jpg}, 2},
        {{"report", "--csv", dir / "r.csv", "--json", dir / "r.json", jpg}, 2},
    };
    for (const auto& c : cases) {
        const auto result = run(c.args);
        EXPECT_EQ(result.status, c.status) << c.args[0] << " " << c.args.back() << "\n" << result.err;
    }
    // A path that cannot be read is named as a message of the program's.
    EXPECT_EQ(run({"inspect", missing}).err, "nimbrel-cli: Cannot read " + missing + ": No such file or directory.\n");
}

// Without ExifTool no file can be tried, hence status 2 and not 1, even though the arguments are
// right.
TEST_F(Usage, MissingExifToolGivesStatusTwoWithTheServicesMessage) {
    const std::string missing = dir / "no-exiftool";
    const std::string message =
        "nimbrel-cli: ExifTool engine is not available: NIMBREL_EXIFTOOL_PATH is set but does not point to a file: " +
        missing + "\n";
    CliOptions options;
    // A set variable decides alone, so a bundled or installed ExifTool does not make up for this
    // path to nowhere.
    options.env["NIMBREL_EXIFTOOL_PATH"] = missing;
    // --version is among the cases because it prints the version of ExifTool as well as the
    // program's own.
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
    // Neither the output folder nor the report may be left behind, not even empty.
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_FALSE(fs::exists(dir / "r.json"));
}

TEST_F(Usage, VersionNamesTheProgramAndExifTool) {
    const auto result = run({"--version"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Asking ExifTool itself lets the test follow whichever one is in use, while the program's own
    // version is a literal below and has to change along with the program.
    const std::string exiftool = Capture(ShellQuote(ExifToolPath()) + " -ver");
    EXPECT_EQ(result.out, "nimbrel-cli 1.0.1\nExifTool " + exiftool);
}

TEST_F(Usage, HelpDocumentsEveryOption) {
    // Each list holds the options that the command's own help must mention. The top-level help has
    // to mention the commands and the exit status as well.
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
        // A plain substring search: it shows that the text occurs somewhere in the help, not that
        // it has an entry of its own.
        for (const auto& option : c.options)
            EXPECT_NE(result.out.find(option), std::string::npos) << c.args[0] << " does not mention " << option;
    }
}

// The help speaks of files and folders, not of the parser's types and rules.
TEST_F(Usage, HelpHoldsNoParserJargon) {
    // The search minds case and looks inside words, so a capitalised word that merely contains one
    // of these, such as CONTEXT for TEXT, fails as well.
    const std::vector<std::string> jargon = {
        "TEXT",         "REQUIRED", "Excludes", "Needs:",     "Positionals", "SUBCOMMAND", "Subcommands",
        "Option Group", "[Exactly", ":{",       "(existing)", "VALUE",       "INT",        "(s)",
    };
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"inspect", "--help"}, {"clean", "--help"}, {"report", "--help"}}) {
        const auto result = run(args);
        // Fatal, because a failed run may print nothing to stdout, and a search for forbidden
        // words in empty text would pass.
        ASSERT_EQ(result.status, 0) << args[0];
        for (const auto& word : jargon)
            EXPECT_EQ(result.out.find(word), std::string::npos) << args[0] << " says " << word << ":\n" << result.out;
        // What the options take is named as the user gives it.
        if (args[0] == "clean") {
            // Option and value name are searched as one string, so they must stand side by side
            // with a single space between them.
            for (const auto& shown :
                 {"--profile NAME", "--categories LIST", "--output DIR", "--suffix SUFFIX", "PATH..."})
                EXPECT_NE(result.out.find(shown), std::string::npos) << shown;
        }
    }
}

}  // namespace
}  // namespace nimbrel::testing
