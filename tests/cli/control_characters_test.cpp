// Names from a shared folder can hold terminal control characters: whatever
// the program prints shows them escaped, as the inspect table always did.
#include <sys/stat.h>

#include "cli/cli_fixture.hpp"

namespace nimbrel::testing {
namespace {

// Clears the screen, returns to the line's start and starts a new line that
// pretends to be a result of its own.
const std::string kName =
    "a\x1b[2J\r\x7f\xc2\x9b"
    "b\nc.jpg: cleaned, 0 -> 0 entries\nd.jpg";
const std::string kShown = "a\\x1b[2J\\r\\x7f\\u009bb\\nc.jpg: cleaned, 0 -> 0 entries\\nd.jpg";
const std::string kFolder = "in\x1b]0;title\x07";
const std::string kFolderShown = "in\\x1b]0;title\\x07";

// The bytes that a terminal would act on (C0 and C1 controls, DEL), other
// than line feeds and the progress's own "erase the line" sequence, by value.
std::string controlsIn(std::string text) {
    for (size_t at; (at = text.find("\r\x1b[K")) != std::string::npos;) text.erase(at, 4);
    std::string found;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if ((c < 0x20 && c != '\n') || c == 0x7f) found += std::to_string(c) + " ";
        if (c == 0xc2 && next >= 0x80 && next <= 0x9f) found += "U+" + std::to_string(next) + " ";
    }
    return found;
}

class ControlCharacters : public CliTest {
protected:
    void SetUp() override {
        photo = CopyFixture("photo.jpg", dir, kFolder + "/" + kName);
        shownPhoto = (dir / kFolderShown) + "/" + kShown;
    }

    // Runs the program and checks that nothing it printed could steer the terminal.
    CliRun runChecked(const std::vector<std::string>& args, CliOptions options = {}) {
        const auto result = run(args, std::move(options));
        EXPECT_EQ(controlsIn(result.out), "") << result.out;
        EXPECT_EQ(controlsIn(result.err), "") << result.err;
        return result;
    }

    std::string photo;
    std::string shownPhoto;
};

TEST_F(ControlCharacters, InspectAndCleanPrintNamesAndPathsEscaped) {
    const auto table = runChecked({"inspect", "--verbose", photo});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(Cells(LineStarting(table.out, kShown)).at(1), "sensitive_metadata_found") << table.out;
    EXPECT_NE(table.out.find("\n    path: " + shownPhoto + "\n"), std::string::npos) << table.out;

    const std::string out = dir / ("out" + kFolder);
    const auto copies = runChecked({"clean", "-o", out, photo});
    ASSERT_EQ(copies.status, 0) << copies.err;
    const auto lines = Lines(copies.out);
    ASSERT_EQ(lines.size(), 2u) << copies.out;  // the file's line and the summary: nothing faked
    EXPECT_EQ(lines[0].rfind(kShown + ": cleaned, 61 -> ", 0), 0u) << lines[0];
    const std::string shownCopy = "out" + kFolderShown + "/" + kShown.substr(0, kShown.size() - 4) + "_clean.jpg";
    EXPECT_NE(lines[0].find(", written to " + (dir / shownCopy)), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "Cleaned 1 of 1 file. Cleaned copies are in " + (dir / ("out" + kFolderShown)) + ".");

    const auto inPlace = runChecked({"clean", "--in-place", photo});
    ASSERT_EQ(inPlace.status, 0) << inPlace.err;
    ASSERT_EQ(Lines(inPlace.out).size(), 2u) << inPlace.out;
    const std::string shownBackup = shownPhoto.substr(0, shownPhoto.size() - 4) + ".bak.jpg";
    EXPECT_NE(inPlace.out.find("in place (backup " + shownBackup + ")\n"), std::string::npos) << inPlace.out;
}

TEST_F(ControlCharacters, FailuresAndTheSummaryNameTheFileEscaped) {
    const std::string corrupt = CopyFixture("corrupt.jpg", dir, kFolder + "/" + kName + ".jpg");
    const std::string docx = CopyFixture("entities.docx", dir, kFolder + "/" + kName + ".docx");
    const auto result = runChecked({"clean", "-o", dir / "out", corrupt, docx});
    EXPECT_EQ(result.status, 1);
    // Only a file's own line starts at the margin; ExifTool's further lines are indented.
    std::vector<std::string> margin;
    for (const auto& line : Lines(result.out))
        if (line.rfind("    ", 0) != 0) margin.push_back(line);
    ASSERT_EQ(margin.size(), 3u) << result.out;
    EXPECT_EQ(
        margin[0],
        kShown + ".jpg: failed: The file is damaged or is not the type its name says (ExifTool: File format error).");
    EXPECT_EQ(margin[1].rfind(kShown + ".docx: failed: document part word/document.xml: ", 0), 0u) << margin[1];
    EXPECT_EQ(margin[2], "Cleaned 0 of 2 files. 2 failed.");
}

TEST_F(ControlCharacters, ReportMessagesAndUsageErrorsAreEscaped) {
    const std::string report = dir / (kName + ".csv");
    const auto written = runChecked({"report", "--csv", report, photo});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, (dir / kShown) + ".csv\n");

    // The report's folder cannot be written to: the reason names the file.
    const std::string locked = dir / (kName + ".d");
    fs::create_directories(locked);
    ::chmod(locked.c_str(), 0555);
    CliOptions modes;
    modes.honourModes = true;
    const auto failed = runChecked({"report", "--json", locked + "/r.json", photo}, modes);
    ::chmod(locked.c_str(), 0755);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err.rfind("nimbrel-cli: Could not write the report: ", 0), 0u) << failed.err;
    EXPECT_NE(failed.err.find(kShown + ".d/r.json"), std::string::npos) << failed.err;
    EXPECT_EQ(Lines(failed.err).size(), 1u) << failed.err;

    // A folder stands where the report should go: refused before any file is read.
    fs::create_directories(dir.path() / (kName + ".json"));
    const auto refused = runChecked({"report", "--json", dir / (kName + ".json"), photo});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(Lines(refused.err).at(0), "nimbrel-cli: --json: " + dir / kShown + ".json is a folder, not a file");

    const auto missing = runChecked({"inspect", dir / (kName + ".missing")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "nimbrel-cli: Cannot read " + dir / kShown + ".missing: No such file or directory.\n");
}

TEST_F(ControlCharacters, TheProgressBarShowsTheNameEscaped) {
    CliOptions terminal;
    terminal.stderrTerminal = true;
    const auto result = runChecked({"clean", "-o", dir / "out", photo}, terminal);
    ASSERT_EQ(result.status, 0) << result.err;
    // The bar's name is cut to 37 characters of the escaped name.
    EXPECT_NE(result.err.find("] 1/1 " + kShown.substr(0, 37) + "..."), std::string::npos) << result.err;
}

}  // namespace
}  // namespace nimbrel::testing
