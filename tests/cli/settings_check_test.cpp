/*
 * Runs the command-line program with bad settings and bad suffixes and checks what reaches stderr,
 * the exit status and the disk. A bad value, or a settings file that is no regular file, costs a
 * warning and the default is used, while a bad suffix given as an option stops the run with status
 * 2. The fixture supplies two folders: config for the settings and dir for the output.
 */
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "cli/cli_fixture.hpp"

namespace nimbrel::testing {
namespace {

class SettingsCheck : public CliTest {};

TEST_F(SettingsCheck, InvalidSettingsFallBackToTheDefaultsWithOneWarningEach) {
    writeSettings(R"({"defaultProfile": "everything", "suffix": "/../x\u001b[2J", "preserveTimestamps": false})");
    const std::string file = config / "Nimbrel/settings.json";
    const std::string warnings = "nimbrel-cli: warning: invalid \"defaultProfile\" in " + file +
                                 ": \"everything\" (the profile must be privacy, all or custom); using \"privacy\"\n"
                                 "nimbrel-cli: warning: invalid \"suffix\" in " +
                                 file + ": \"/../x\\x1b[2J\" (a suffix cannot hold \"/\"); using \"_clean\"\n";

    const auto clean = run({"clean", "-o", dir / "out", Fixture("photo.jpg")});
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.err, warnings);
    EXPECT_TRUE(fs::exists(dir / "out/photo_clean.jpg"));
    // Used as given, the bad suffix would have led out of the output folder; a count of one shows
    // that dir holds out alone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "nothing beside out";
    // The valid value of the same file is taken: timestamps went with the privacy profile.
    const auto keys = ExifToolKeys(dir / "out/photo_clean.jpg");
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "XMP-xmp:CreateDate"), keys.end());

    // inspect writes no copies and needs neither value, yet it prints the same two warnings.
    const auto inspect = run({"inspect", Fixture("notes.txt")});
    EXPECT_EQ(inspect.status, 0);
    EXPECT_EQ(inspect.err, warnings);
}

TEST_F(SettingsCheck, ASettingsFileThatIsNoRegularFileIsNeverReadAndSaidOnce) {
    const std::string file = config / "Nimbrel/settings.json";
    const struct {
        std::string name;
        std::function<void()> make;
    } cases[] = {
        // Opening a FIFO to read waits for a writer that never comes.
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's file must go first: mkfifo and create_symlink both fail on a name
        // that exists.
        fs::remove_all(config / "Nimbrel");
        fs::create_directories(config / "Nimbrel");
        c.make();
        const auto inspect = run({"inspect", Fixture("notes.txt")});
        EXPECT_EQ(inspect.status, 0);
        EXPECT_EQ(inspect.err, "nimbrel-cli: warning: not a regular file: " + file + "; using the defaults\n");
    }
}

TEST_F(SettingsCheck, ASuffixThatCouldNameAFolderIsAUsageError) {
    const struct {
        std::string suffix, reason;
    } cases[] = {
        {"/../../x", R"(a suffix cannot hold "/")"},
        {"sub/x", R"(a suffix cannot hold "/")"},
        {R"(..\x)", R"(a suffix cannot hold "\")"},
        {"..", R"(a suffix cannot be "..")"},
        {"_\n_", "a suffix cannot hold control characters"},
        {"\x1b[2J", "a suffix cannot hold control characters"},
        {"_\xe2\x80\xaegpj", "a suffix cannot hold invisible or direction-changing characters"},
    };
    for (const auto& c : cases) {
        const auto result = run({"clean", "-o", dir / "out", "--suffix", c.suffix, Fixture("photo.jpg")});
        EXPECT_EQ(result.status, 2) << c.suffix;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(Lines(result.err).at(0), "nimbrel-cli: --suffix: " + c.reason) << c.suffix;
    }
    // Checked before the accepted run below, which creates the folder.
    EXPECT_FALSE(fs::exists(dir / "out"));
    // Only the exact suffix ".." is refused; "..x" goes between stem and extension, giving
    // photo..x.jpg.
    EXPECT_EQ(run({"clean", "-o", dir / "out", "--suffix", "..x", Fixture("photo.jpg")}).status, 0);
    EXPECT_TRUE(fs::exists(dir / "out/photo..x.jpg"));
}

}  // namespace
}  // namespace nimbrel::testing
