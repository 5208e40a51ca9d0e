/*
 * Checks how settings are read from and written to a JSON file, using real files in a temporary
 * folder. The fixture points XDG_CONFIG_HOME at that folder, and the code under test finds the
 * file through the environment, as no path is handed to it. Load returns the settings together
 * with an Error and a list of Invalid messages, while the app's GetSettings gives just the
 * settings. Reading replaces what it cannot use with defaults; saving refuses such values and
 * leaves the earlier file as it was.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include "app/app.hpp"
#include "model/json_records.hpp"
#include "settings/store.hpp"
#include "support/limits.hpp"
#include "support/test_support.hpp"

namespace nimbrel::settings {
namespace {

using detail::Path;
using namespace nimbrel::testing;

// GoogleTest builds a new fixture for each test, so a test starts with its own folder and no
// settings file in it. The environment belongs to the whole process, so SetUp sets the variable
// again and a test is free to change it.
class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument overwrites a value that is already set. With 0 a variable from the
        // user's session would stay, and the tests would work on the user's own settings.
        setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        file = dir / "Nimbrel/settings.json";
    }
    // Puts raw text in place without going through Save, so that a test can also present content
    // that Save would refuse or never write.
    void writeSettingsFile(const std::string& text) {
        fs::create_directories(dir / "Nimbrel");
        WriteFile(file, text);
    }
    TempDir dir;
    std::string file;
    // Constructed before SetUp runs, so the tests count on the path being looked up when settings
    // are read or saved, not when the App is made.
    app::App app;
};

// An absolute XDG_CONFIG_HOME wins, a relative one is passed over for .config under HOME, and with
// neither variable there is no path.
TEST_F(SettingsStore, PathFollowsXdgThenHome) {
    EXPECT_EQ(Path().value(), file);
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(Path().value(), "/home/someone/.config/Nimbrel/settings.json");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_FALSE(Path().ok());
    // Without a path reading still has an answer, the defaults, but a save has nowhere to write
    // and must report failure.
    EXPECT_EQ(app.GetSettings(), model::DefaultSettings());
    EXPECT_FALSE(app.SaveSettings(model::DefaultSettings()).ok());
}

// Comparing the JSON text pins the key names and their order as well as the default values.
// Reading must not make the folder as a side effect.
TEST_F(SettingsStore, MissingFileGivesDefaultsAndCreatesNothing) {
    EXPECT_EQ(model::ToJson(app.GetSettings()),
              R"({"defaultProfile":"privacy","outputFolder":"","suffix":"_clean","replaceOriginal":false,)"
              R"("preserveTimestamps":true,"keepBackups":true,"lastOutputFolder":""})");
    EXPECT_FALSE(fs::exists(dir / "Nimbrel"));
}

TEST_F(SettingsStore, ReadingCases) {
    // The function changes a copy of the defaults, so a case states only what differs, and an
    // empty body means plain defaults. Key names match whatever their case, and unknown keys are
    // ignored. A value of the wrong type discards the whole file: beside "replaceOriginal":"yes"
    // the good suffix "_x" is lost too.
    struct Case {
        std::string text;
        std::function<void(model::Settings&)> expect;
    } cases[] = {
        {R"({"suffix":"_x"})", [](model::Settings& s) { s.Suffix = "_x"; }},
        {R"({"Suffix":"_cap","THEME":"light","unknown":[1,2]})", [](model::Settings& s) { s.Suffix = "_cap"; }},
        {R"({"suffix":"_x","replaceOriginal":"yes"})", [](model::Settings&) {}},
        {"", [](model::Settings&) {}},
        {"null", [](model::Settings&) {}},
        {"{not json", [](model::Settings&) {}},
        // An empty profile is no profile and gives way to the default; the
        // empty suffix is valid (the default applies when cleaning).
        {R"({"defaultProfile":"","suffix":""})", [](model::Settings& s) { s.Suffix = ""; }},
        {R"({"keepBackups":false})", [](model::Settings& s) { s.KeepBackups = false; }},
        {R"({"preserveTimestamps":false,"lastOutputFolder":"/a \u0026 b"})",
         [](model::Settings& s) {
             s.PreserveTimestamps = false;
             s.LastOutputFolder = "/a & b";
         }},
    };
    for (const auto& c : cases) {
        writeSettingsFile(c.text);
        model::Settings expected = model::DefaultSettings();
        c.expect(expected);
        EXPECT_EQ(app.GetSettings(), expected) << c.text;
    }
}

TEST_F(SettingsStore, InvalidValuesGiveWayToTheirDefaultsEachWithAMessage) {
    using namespace std::string_literals;
    // A value of the right type that breaks a rule is replaced alone and its neighbours stay:
    // "everything" becomes "privacy" while "_ok" is kept. Two bad values give two messages, in the
    // order of the settings' fields.
    struct Case {
        std::string text;
        std::function<void(model::Settings&)> expect;
        std::vector<std::string> invalid;  // each message after "invalid ", FILE for the file's path
    } cases[] = {
        {R"({"defaultProfile":"everything","suffix":"_ok"})",
         [](model::Settings& s) { s.Suffix = "_ok"; },
         {R"("defaultProfile" in FILE: "everything" (the profile must be privacy, all or custom); using "privacy")"}},
        {R"({"defaultProfile":"Custom"})",
         [](model::Settings&) {},
         {R"("defaultProfile" in FILE: "Custom" (the profile must be privacy, all or custom); using "privacy")"}},
        {R"({"defaultProfile":"all","suffix":"/../../.ssh/x","theme":"light"})",
         [](model::Settings& s) { s.DefaultProfile = "all"; },
         {R"("suffix" in FILE: "/../../.ssh/x" (a suffix cannot hold "/"); using "_clean")"}},
        {R"({"suffix":".."})",
         [](model::Settings&) {},
         {R"("suffix" in FILE: ".." (a suffix cannot be ".."); using "_clean")"}},
        {R"({"suffix":"..\\x"})",
         [](model::Settings&) {},
         {R"("suffix" in FILE: "..\x" (a suffix cannot hold "\"); using "_clean")"}},
        {R"({"defaultProfile":"nope","suffix":"_a\u001b[2Jb"})",
         [](model::Settings&) {},
         {R"("defaultProfile" in FILE: "nope" (the profile must be privacy, all or custom); using "privacy")",
          "\"suffix\" in FILE: \"_a\x1b[2Jb\" (a suffix cannot hold control characters); using \"_clean\""}},
        {R"({"suffix":"_a\u0000b"})",
         [](model::Settings&) {},
         {"\"suffix\" in FILE: \"_a\0b\" (a suffix cannot hold control characters); using \"_clean\""s}},
        {R"({"suffix":"_\u0085"})",
         [](model::Settings&) {},
         {"\"suffix\" in FILE: \"_\xc2\x85\" (a suffix cannot hold control characters); using \"_clean\""}},
        // A right-to-left override turns "_gpj.exe" into what reads as "_exe.jpg".
        {R"({"suffix":"_\u202egpj"})",
         [](model::Settings&) {},
         {"\"suffix\" in FILE: \"_\xe2\x80\xaegpj\" (a suffix cannot hold invisible or direction-changing "
          "characters); using \"_clean\""}},
        // Folders are used as they stand, wherever the program runs: only an
        // absolute path names one place.
        {R"({"lastOutputFolder":"rel-out/../../escaped","theme":"light"})",
         [](model::Settings&) {},
         {R"("lastOutputFolder" in FILE: "rel-out/../../escaped" (the folder must be an absolute path); using "")"}},
        {R"({"outputFolder":"out","lastOutputFolder":"/kept/out"})",
         [](model::Settings& s) { s.LastOutputFolder = "/kept/out"; },
         {R"("outputFolder" in FILE: "out" (the folder must be an absolute path); using "")"}},
        {R"({"outputFolder":"~/out","lastOutputFolder":"./x"})",
         [](model::Settings&) {},
         {R"("outputFolder" in FILE: "~/out" (the folder must be an absolute path); using "")",
          R"("lastOutputFolder" in FILE: "./x" (the folder must be an absolute path); using "")"}},
        // Valid values, however odd, are kept.
        {R"({"defaultProfile":"custom","suffix":".. scrubbed ..%d \u00fcn\u00ef"})",
         [](model::Settings& s) {
             s.DefaultProfile = "custom";
             s.Suffix = ".. scrubbed ..%d \xc3\xbcn\xc3\xaf";
         },
         {}},
    };
    for (const auto& c : cases) {
        writeSettingsFile(c.text);
        model::Settings expected = model::DefaultSettings();
        c.expect(expected);
        const Loaded loaded = Load();
        // A refused value is no read failure: Error stays ok and the message goes to Invalid.
        EXPECT_TRUE(loaded.Error.ok()) << c.text;
        EXPECT_EQ(loaded.Settings, expected) << c.text;
        std::vector<std::string> want;
        // Taken by value because replace changes the string. The temporary folder's path is known
        // only at run time, so the four letters FILE stand in the table for it.
        for (std::string message : c.invalid)
            want.push_back("invalid " + message.replace(message.find("FILE"), 4, file));
        EXPECT_EQ(loaded.Invalid, want) << c.text;
        EXPECT_EQ(app.GetSettings(), expected) << c.text;
    }
}

// Only a regular file of at most 1 MB is read, through a link too: anything
// else at the name (a FIFO would never end, nor would /dev/zero) leaves the
// defaults and one message.
TEST_F(SettingsStore, OnlyARegularFileOfAtMostOneMegabyteIsRead) {
    // The limit is inclusive: exactly 1048576 bytes are read and one more is refused, and the two
    // cases for it sit on either side of that edge.
    constexpr size_t kMegabyte = 1024 * 1024;
    // Valid settings of exactly `size` bytes: the suffix, then spaces.
    const auto padded = [](const std::string& suffix, size_t size) {
        // For "_edge" the text is 17 bytes so far, so 1048576 - 17 - 1 = 1048558 spaces are added,
        // and the closing brace brings it to 1048576. The size must exceed the text's length, or
        // the unsigned subtraction wraps round. Spaces before the brace keep the JSON valid, so
        // size alone decides the outcome.
        std::string text = R"({"suffix":")" + suffix + "\"";
        text.append(size - text.size() - 1, ' ');
        return text + "}";
    };
    // The make function receives the settings path with its folder present and the name still
    // free, and puts the thing to be read there.
    struct Case {
        std::string name;
        std::function<void(const std::string& file)> make;
        std::string suffix;   // what Load reads, when it reads the file
        std::string message;  // FILE for the file's path
    } cases[] = {
        {"FIFO", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "_clean",
         "not a regular file: FILE; using the defaults"},
        {"link to /dev/zero", [](const std::string& f) { fs::create_symlink("/dev/zero", f); }, "_clean",
         "not a regular file: FILE; using the defaults"},
        {"folder", [](const std::string& f) { fs::create_directory(f); }, "_clean",
         "not a regular file: FILE; using the defaults"},
        {"one byte over 1 MB", [&](const std::string& f) { WriteFile(f, padded("_big", kMegabyte + 1)); }, "_clean",
         "larger than 1 MB: FILE; using the defaults"},
        {"1 MB", [&](const std::string& f) { WriteFile(f, padded("_edge", kMegabyte)); }, "_edge", ""},
        {"link to a regular file",
         [&](const std::string& f) {
             WriteFile(dir / "elsewhere.json", R"({"suffix":"_linked"})");
             fs::create_symlink(dir / "elsewhere.json", f);
         },
         "_linked", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left at the name: mkfifo and create_symlink fail on an
        // existing name, and a write would go into the old FIFO or through the old link. A link is
        // removed itself, not its target.
        fs::remove_all(dir / "Nimbrel");
        fs::create_directories(dir / "Nimbrel");
        c.make(file);
        const Loaded loaded = Load();
        // Refusing the file is not an Error either; it shows as one message in Invalid beside the
        // default settings.
        EXPECT_TRUE(loaded.Error.ok()) << loaded.Error.message();
        model::Settings expected = model::DefaultSettings();
        expected.Suffix = c.suffix;
        EXPECT_EQ(loaded.Settings, expected);
        std::vector<std::string> want;
        // An empty message marks a file that is read normally, for which Invalid must be empty.
        if (!c.message.empty()) {
            std::string message = c.message;
            want.push_back(message.replace(message.find("FILE"), 4, file));
        }
        EXPECT_EQ(loaded.Invalid, want);
    }
}

// A valid file is saved first, so the comparison at the end shows that none of the refused saves
// touched it. The messages are the same reasons that reading gives in brackets.
TEST_F(SettingsStore, SaveRefusesWhatTheReaderWouldReplace) {
    model::Settings first = model::DefaultSettings();
    first.Suffix = "_first";
    ASSERT_TRUE(app.SaveSettings(first));
    const std::string before = ReadFile(file);
    struct Case {
        // Fields left out of a row become empty strings, and an empty folder is valid, so a row
        // breaks just the rule its message names. The folders stand last for that reason.
        std::string profile, suffix, message, lastOutputFolder, outputFolder;
    } cases[] = {
        {"privacy", "/tmp/x", R"(a suffix cannot hold "/")"},
        {"privacy", R"(a\b)", R"(a suffix cannot hold "\")"},
        {"all", "..", R"(a suffix cannot be "..")"},
        {"custom", "_\r_", "a suffix cannot hold control characters"},
        {"custom", "_\x7f", "a suffix cannot hold control characters"},
        {"", "_ok", "the profile must be privacy, all or custom"},
        {"privacy ", "_ok", "the profile must be privacy, all or custom"},
        {"privacy", "_\xe2\x81\xa6", "a suffix cannot hold invisible or direction-changing characters"},
        {"privacy", "_ok", "the folder must be an absolute path", "rel-out/../../escaped"},
        {"privacy", "_ok", "the folder must be an absolute path", "", "out"},
    };
    for (const auto& c : cases) {
        model::Settings s = model::DefaultSettings();
        s.DefaultProfile = c.profile;
        s.Suffix = c.suffix;
        s.LastOutputFolder = c.lastOutputFolder;
        s.OutputFolder = c.outputFolder;
        EXPECT_EQ(app.SaveSettings(s).message(), c.message) << c.suffix;
    }
    EXPECT_EQ(ReadFile(file), before);
}

TEST_F(SettingsStore, SaveLayoutAndRoundTrip) {
    model::Settings s = model::DefaultSettings();
    s.LastOutputFolder = "/home/u/Tom & Jerry <out>";
    s.ReplaceOriginal = true;
    ASSERT_TRUE(app.SaveSettings(s));
    const std::string text = ReadFile(file);
    EXPECT_EQ(text, model::SettingsFileText(s));
    // The file is indented by two spaces and ends with the brace, without a final newline.
    EXPECT_EQ(text.substr(0, 4), "{\n  ");
    EXPECT_EQ(text.back(), '}');
    EXPECT_NE(text.find(R"("lastOutputFolder": "/home/u/Tom \u0026 Jerry \u003cout\u003e")"), std::string::npos);
    EXPECT_EQ(app.GetSettings(), s);
    struct stat st {};
    ::stat((dir / "Nimbrel").c_str(), &st);
    // The mask leaves just the permission bits of st_mode, without the file type. The save itself
    // made this folder, as nothing else in the test creates it.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

// A "theme" key, whatever it holds, is read past without a word, and a save
// leaves it out.
TEST_F(SettingsStore, AThemeKeyIsReadPastAndNeverWritten) {
    // Several values differ from the defaults, so falling back to the defaults because of the
    // theme would be noticed.
    model::Settings expected = model::DefaultSettings();
    expected.DefaultProfile = "all";
    expected.Suffix = "_mine";
    expected.KeepBackups = false;
    expected.LastOutputFolder = "/home/u/out";
    // The number, null and object matter most: a wrong type under a known key would spoil the
    // read, but this key must not be looked at.
    for (const std::string theme : {R"("dark")", R"("light")", "7", "null", R"({"x":[1]})"}) {
        SCOPED_TRACE(theme);
        writeSettingsFile(
            "{\n"
            "  \"defaultProfile\": \"all\",\n"
            "  \"outputFolder\": \"\",\n"
            "  \"suffix\": \"_mine\",\n"
            "  \"replaceOriginal\": false,\n"
            "  \"preserveTimestamps\": true,\n"
            "  \"keepBackups\": false,\n"
            "  \"lastOutputFolder\": \"/home/u/out\",\n"
            "  \"theme\": " +
            theme + "\n}");
        const Loaded loaded = Load();
        EXPECT_TRUE(loaded.Error.ok()) << loaded.Error.message();
        EXPECT_EQ(loaded.Invalid, std::vector<std::string>{});
        EXPECT_EQ(loaded.Settings, expected);

        // Saves exactly what was loaded, so the file should come back the same except for the
        // theme line and the comma before it.
        ASSERT_TRUE(Save(loaded.Settings));
        EXPECT_EQ(ReadFile(file),
                  "{\n"
                  "  \"defaultProfile\": \"all\",\n"
                  "  \"outputFolder\": \"\",\n"
                  "  \"suffix\": \"_mine\",\n"
                  "  \"replaceOriginal\": false,\n"
                  "  \"preserveTimestamps\": true,\n"
                  "  \"keepBackups\": false,\n"
                  "  \"lastOutputFolder\": \"/home/u/out\"\n"
                  "}");
    }
}

TEST_F(SettingsStore, DamagedFileIsReplacedAtTheNextSave) {
    model::Settings saved = model::DefaultSettings();
    saved.Suffix = "_next";
    // Covers text that is no JSON, an object cut short, binary bytes, an array in place of an
    // object, and a number as the suffix. The explicit length 5 is needed because that string
    // starts with a NUL byte; without it the string would be empty.
    for (const std::string& damaged :
         {std::string("{not json"), std::string(R"({"suffix":"_x")"), std::string("\0\xff\xfe{}", 5),
          std::string("[1,2]"), std::string(R"({"suffix":7,"theme":"plaid"})")}) {
        // PrintToString escapes unprintable bytes, so the binary case can be read in a failure
        // message.
        SCOPED_TRACE(::testing::PrintToString(damaged));
        writeSettingsFile(damaged);
        const Loaded before = Load();
        EXPECT_EQ(before.Settings, model::DefaultSettings());
        // Either way of reporting will do, an Error or an Invalid message; silence would hide from
        // the user that the settings were lost.
        EXPECT_TRUE(!before.Error.ok() || !before.Invalid.empty()) << "the damage is reported";

        ASSERT_TRUE(Save(saved));
        EXPECT_EQ(ReadFile(file), model::SettingsFileText(saved));
        const Loaded after = Load();
        EXPECT_TRUE(after.Error.ok()) << after.Error.message();
        EXPECT_EQ(after.Invalid, std::vector<std::string>{});
        EXPECT_EQ(after.Settings, saved);
        // The settings file must be the one entry in the folder, so neither a temporary nor a copy
        // of the damaged file may stay beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "Nimbrel"), fs::directory_iterator()), 1);
    }
}

TEST_F(SettingsStore, FailedSaveLeavesThePreviousFileIntact) {
    model::Settings s = model::DefaultSettings();
    s.Suffix = "_first";
    ASSERT_TRUE(app.SaveSettings(s));
    const std::string before = ReadFile(file);
    // Takes the new text far past the 64-byte limit set below. Plain letters break none of the
    // suffix rules, so the failure comes from the write and not from the check.
    s.Suffix = std::string(8192, 'x');
    {
        // The inner block ends the limit's scope before the file is read back and compared.
        FileSizeLimit limit(64);  // a full disk part-way through the write
        EXPECT_FALSE(app.SaveSettings(s).ok());
    }
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "Nimbrel"), fs::directory_iterator()), 1)
        << "no temporary is left behind";
}

}  // namespace
}  // namespace nimbrel::settings
