/*
 * Runs the clean command of nimbrel-cli through the fixture's run and checks its exit status, its
 * output and the files left on disk. Which tags a cleaned file still holds is read back with
 * ExifTool, as keys or as the scanner's categories, and not taken from the program's own report.
 * Folder listings are compared whole, so that a stray working file or backup fails a test as well.
 * Status 0 stands for a run in which each file was cleaned, and 1 for one with a failure, even
 * when other files succeeded.
 */
#include <algorithm>

#include <nlohmann/json.hpp>

#include "cli/cli_fixture.hpp"
#include "scanner/classify.hpp"

namespace nimbrel::testing {
namespace {

using nlohmann::json;

// A document Nimbrel reads but refuses to clean: its part declares a DTD.
const std::string kDocxError = "document part word/document.xml: document type declarations are not allowed";

// The categories of the tags ExifTool still reads in a file.
std::vector<std::string> categoriesIn(const std::string& path) {
    std::vector<std::string> found;
    for (const auto& key : ExifToolKeys(path)) {
        // Keys are split at the last colon: IFD0:Artist gives IFD0 and Artist. Each category is
        // listed once, however many tags fall in it.
        const auto colon = key.rfind(':');
        const auto category = scanner::detail::Classify(key.substr(0, colon), key.substr(colon + 1)).Category;
        if (std::find(found.begin(), found.end(), category) == found.end()) found.push_back(category);
    }
    return found;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted to compare with a fixed list. Names
    // starting with a dot are included, which the test of a killed run's leftovers relies on.
    std::sort(names.begin(), names.end());
    return names;
}

class Clean : public CliTest {};

TEST_F(Clean, ToAFolderWritesCleanedCopiesAndLeavesTheSourcesAlone) {
    const std::string jpg = CopyFixture("photo.jpg", dir, "in/photo.jpg");
    const std::string png = CopyFixture("photo.png", dir, "in/photo.png");
    const auto result = run({"clean", "--output", dir / "out", dir / "in"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");

    EXPECT_EQ(namesIn(dir.path() / "out"), (std::vector<std::string>{"photo_clean.jpg", "photo_clean.png"}));
    for (const auto& copy : {dir / "out/photo_clean.jpg", dir / "out/photo_clean.png"}) {
        const auto left = categoriesIn(copy);
        EXPECT_FALSE(has(left, "gps")) << copy;
        EXPECT_FALSE(has(left, "author")) << copy;
        // Something has to stay: a clean that stripped every tag would pass the two checks above.
        EXPECT_TRUE(has(left, "other")) << copy;
    }
    EXPECT_EQ(ReadFile(jpg), ReadFile(Fixture("photo.jpg")));
    EXPECT_EQ(ReadFile(png), ReadFile(Fixture("photo.png")));
    // Shows that the GPS check finds a position when there is one, so its absence in the copies
    // means something.
    EXPECT_TRUE(has(categoriesIn(jpg), "gps"));

    const auto lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 3u) << result.out;
    // The text stops before the count after the clean, which this test leaves open; 61 is the
    // photo's count before it.
    EXPECT_EQ(lines[0].rfind("photo.jpg: cleaned, 61 -> ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" entries, written to " + (dir / "out/photo_clean.jpg")), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("photo.png: cleaned, 33 -> ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "Cleaned 2 of 2 files. Cleaned copies are in " + dir / "out" + ".");
}

TEST_F(Clean, InPlaceKeepsOneByteIdenticalBackupAndNoExifToolOriginal) {
    const std::string jpg = CopyFixture("photo.jpg", dir, "photo.jpg");
    const auto result = run({"clean", "--in-place", jpg});
    ASSERT_EQ(result.status, 0) << result.out << result.err;

    // ExifTool's own backup would be named photo.jpg_original and would show up in this list.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"photo.bak.jpg", "photo.jpg"}));
    EXPECT_EQ(ReadFile(dir / "photo.bak.jpg"), ReadFile(Fixture("photo.jpg")));
    const auto left = categoriesIn(jpg);
    EXPECT_FALSE(has(left, "gps"));
    EXPECT_FALSE(has(left, "author"));
    EXPECT_NE(result.out.find("photo.jpg: cleaned, 61 -> "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("in place (backup " + (dir / "photo.bak.jpg") + ")"), std::string::npos) << result.out;
}

TEST_F(Clean, JsonPrintsTheBatchResultsAndAFailedFileGivesStatusOne) {
    const std::string jpg = CopyFixture("photo.jpg", dir, "in/a.jpg");
    const std::string docx = CopyFixture("entities.docx", dir, "in/b.docx");
    const auto result = run({"clean", "--json", "-o", dir / "out", jpg, docx});
    EXPECT_EQ(result.status, 1);
    const json results = json::parse(result.out);  // nothing but the one document
    ASSERT_TRUE(results.is_array());
    ASSERT_EQ(results.size(), 2u);
    // Ids follow the order of the arguments: the photo is f1, the document f2.
    EXPECT_EQ(results[0]["fileId"], "f1");
    EXPECT_EQ(results[0]["success"], true);
    EXPECT_EQ(results[0]["outputPath"], dir / "out/a_clean.jpg");
    EXPECT_EQ(results[0]["beforeCount"], 61);
    // Ties the count to the list beside it and needs no fixed number.
    EXPECT_EQ(results[0]["afterCount"], results[0]["remaining"].size());
    EXPECT_EQ(results[0]["inspection"]["path"], dir / "out/a_clean.jpg");
    EXPECT_EQ(results[1]["fileId"], "f2");
    EXPECT_EQ(results[1]["success"], false);
    EXPECT_EQ(results[1]["error"], kDocxError);
}

TEST_F(Clean, JsonResultsNameTheirSourceAndOnlyWrittenFilesAnOutputAndACountAfter) {
    const struct {
        std::string what;
        std::vector<std::string> destination;
        std::string written;  // where the photo's clean goes, below `dir`
    } cases[] = {
        {"to copies", {"-o", dir / "out"}, "out/a_clean.jpg"},
        {"in place", {"--in-place"}, "in place/a.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own source folder, so the photo replaced in place by one run is not
        // the source of another. The folder name with a space also has to pass through as one
        // argument.
        const std::string jpg = CopyFixture("photo.jpg", dir, c.what + "/a.jpg");
        const std::string docx = CopyFixture("entities.docx", dir, c.what + "/b.docx");
        std::vector<std::string> args = {"clean", "--json"};
        args.insert(args.end(), c.destination.begin(), c.destination.end());
        args.push_back(dir / c.what);
        const auto result = run(args);
        EXPECT_EQ(result.status, 1) << result.err;
        const json results = json::parse(result.out);
        ASSERT_EQ(results.size(), 2u) << result.out;
        EXPECT_EQ(results[0].value("path", ""), jpg);
        EXPECT_EQ(results[0]["success"], true);
        EXPECT_EQ(results[0]["outputPath"], dir / c.written);
        EXPECT_TRUE(results[0].contains("afterCount")) << results[0];
        EXPECT_EQ(results[1].value("path", ""), docx);
        EXPECT_EQ(results[1]["success"], false);
        // The failed document has to leave the keys out altogether; an empty path or a zero count
        // would read like a result.
        EXPECT_FALSE(results[1].contains("outputPath")) << results[1];
        EXPECT_FALSE(results[1].contains("afterCount")) << results[1];
        EXPECT_EQ(ReadFile(docx), ReadFile(Fixture("entities.docx")));
    }
}

TEST_F(Clean, FailuresAreListedThenCountedOnceAsTheWindowDoes) {
    const std::string docx = CopyFixture("entities.docx", dir, "doc.docx");
    const std::string corrupt = CopyFixture("corrupt.jpg", dir, "corrupt.jpg");
    const std::string png = CopyFixture("other-only.png", dir, "plain.png");
    const auto result = run({"clean", "-o", dir / "out", docx, corrupt, png});
    EXPECT_EQ(result.status, 1);
    // A file that could not be read is refused with the reason its read gave, in plain words.
    const std::string& out = result.out;
    // One string for both lines, matched at the very start of the output, fixes their order as
    // well: that of the arguments.
    const std::string listed =
        "doc.docx: failed: " + kDocxError +
        "\ncorrupt.jpg: failed: The file is damaged or is not the type its name says (ExifTool: File format error).\n";
    ASSERT_EQ(out.rfind(listed, 0), 0u) << out;
    // The leading line break ties the match to the start of a line, and pngLine is the position of
    // that break. The search for the line's end therefore starts one further on, or it would find
    // the same break again.
    const size_t pngLine = out.find("\nplain.png: cleaned, 9 -> ");
    ASSERT_NE(pngLine, std::string::npos) << out;

    // The finish line counts the failures and names none of them again.
    const size_t pngEnd = out.find('\n', pngLine + 1);
    EXPECT_EQ(out.substr(pngEnd + 1), "Cleaned 1 of 3 files. 2 failed. Cleaned copies are in " + dir / "out" + ".\n");
}

// The script answers by the first option that fits: a version for -ver, the same author for each
// -json read, and for -o a copy of the source. Its loop takes the word after -o as the output and
// the last argument as the source. As the author is still there after the write, the clean has to
// fail and name the tag with its group.
TEST_F(Clean, WhatCouldNotBeRemovedFailsTheFileAndTheRun) {
    // An ExifTool that writes nothing away: every read still shows the author.
    const std::string fake = WriteScript(dir / "exiftool", R"(out=""; prev=""; src=""
for a in "$@"; do if [ "$prev" = "-o" ]; then out="$a"; fi; prev="$a"; src="$a"; done
case " $* " in
  *" -ver "*) echo 12.57 ;;
  *" -json "*) printf '[{"SourceFile":"x","IFD0:Artist":"Jane Doe"}]' ;;
  *" -o "*) cp "$src" "$out" ;;
esac
exit 0
)");
    const std::string jpg = CopyFixture("photo.jpg", dir, "a.jpg");
    CliOptions options;
    options.env["NIMBREL_EXIFTOOL_PATH"] = fake;
    const auto result = run({"clean", "-o", dir / "out", jpg}, options);
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_EQ(Lines(result.out).at(0),
              "a.jpg: failed: sensitive metadata could not be removed: IFD0:Artist; the file was left unchanged")
        << result.out;
    // namesIn throws for a folder that does not exist, so this also shows that the output folder
    // was made.
    EXPECT_TRUE(namesIn(dir.path() / "out").empty()) << "no file under the clean name";
}

// The output folder that cannot be made is named with the system's own reason.
TEST_F(Clean, AnOutputFolderThatCannotBeMadeIsNamedWithTheTrueReason) {
    const std::string jpg = CopyFixture("photo.jpg", dir, "in/a.jpg");
    // out exists but may not be written to, so the step that fails is making sub inside it, and
    // the message has to name sub and not its parent.
    fs::create_directories(dir / "out");
    ::chmod((dir / "out").c_str(), 0555);
    CliOptions options;
    options.honourModes = true;  // root too is refused by the folder's mode
    const auto result = run({"clean", "-o", dir / "out/sub", jpg}, options);
    ::chmod((dir / "out").c_str(), 0755);
    // The mode is put back ahead of the checks, so out is writable again whichever of them fails.
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_EQ(Lines(result.out).at(0),
              "a.jpg: failed: could not open the output folder: mkdir " + dir / "out/sub" + ": Permission denied");
    EXPECT_TRUE(namesIn(dir.path() / "out").empty());
}

// What a killed run left, copies of the originals among it, goes with the
// next clean in that folder, which says so; what a live run holds, or what
// only looks like it, stays.
TEST_F(Clean, WhatAKilledRunLeftIsRemovedAndNamed) {
    CopyFixture("photo.jpg", dir, "in/photo.jpg");
    // Both folder names have six characters after .nbw-, while the user's .nbw-notours has seven
    // and is a plain file, so it must be left alone.
    for (const auto& folder : {dir / "out/.nbw-k1LLed", dir / "in/.nbw-0ther1"}) {
        fs::create_directories(folder);
        WriteFile(folder + "/s.jpg", ReadFile(Fixture("photo.jpg")));
    }
    WriteFile(dir / "in/.nbb-Ab12Cd.tmp", ReadFile(Fixture("photo.jpg")));
    WriteFile(dir / "out/.nbw-notours", "the user's");

    const auto copies = run({"clean", "--output", dir / "out", dir / "in/photo.jpg"});
    ASSERT_EQ(copies.status, 0) << copies.out << copies.err;
    // This run sweeps only the output folder: the leftovers beside the source photo are not named
    // here and wait for the in-place clean below.
    EXPECT_EQ(copies.err,
              "nimbrel-cli: Removed " + dir / "out/.nbw-k1LLed" + ", left by a clean that was interrupted.\n");
    EXPECT_EQ(namesIn(dir.path() / "out"), (std::vector<std::string>{".nbw-notours", "photo_clean.jpg"}));

    const auto inPlace = run({"clean", "--in-place", dir / "in/photo.jpg"});
    ASSERT_EQ(inPlace.status, 0) << inPlace.out << inPlace.err;
    auto lines = Lines(inPlace.err);
    // The order of the two removals is left open, so the lines are sorted; .nbb- comes before
    // .nbw-.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "nimbrel-cli: Removed " + dir / "in/.nbb-Ab12Cd.tmp" + ", left by a clean that was interrupted.",
                  "nimbrel-cli: Removed " + dir / "in/.nbw-0ther1" + ", left by a clean that was interrupted."}));
    EXPECT_EQ(namesIn(dir.path() / "in"), (std::vector<std::string>{"photo.bak.jpg", "photo.jpg"}));
}

// Each case writes a settings file or none, adds options, and looks at the copy's name and a few
// telling keys. In the custom case gps and camera go, so Make is removed while Artist, in neither
// category, stays. The suffix -x shows that a value starting with a dash is taken as the value of
// --suffix and not as an option.
TEST_F(Clean, DefaultsComeFromTheSettingsFileAndOptionsOverrideThem) {
    const struct {
        const char* what;
        std::string settings;  // empty: no settings file
        std::vector<std::string> options;
        std::string copy;
        std::vector<std::string> kept;     // keys that must survive
        std::vector<std::string> removed;  // keys that must be gone
    } cases[] = {
        {"no settings file: privacy, timestamps kept, _clean",
         "",
         {},
         "photo_clean.jpg",
         {"XMP-xmp:CreateDate"},
         {"GPS:GPSLatitude", "IFD0:Artist"}},
        {"suffix and timestamps from the file",
         R"({"suffix": "_fromsettings", "preserveTimestamps": false})",
         {},
         "photo_fromsettings.jpg",
         {},
         {"XMP-xmp:CreateDate", "IFD0:ModifyDate", "ExifIFD:DateTimeOriginal", "GPS:GPSLatitude"}},
        {"--preserve-timestamps overrides the file",
         R"({"suffix": "_fromsettings", "preserveTimestamps": false})",
         {"--preserve-timestamps"},
         "photo_fromsettings.jpg",
         {"XMP-xmp:CreateDate"},
         {"GPS:GPSLatitude"}},
        {"--remove-timestamps and --suffix override the defaults",
         "",
         {"--remove-timestamps", "--suffix", "-x"},
         "photo-x.jpg",
         {},
         {"XMP-xmp:CreateDate"}},
        {"an empty suffix in the file means _clean", R"({"suffix": ""})", {}, "photo_clean.jpg", {}, {}},
        {"default profile custom from the file, categories given",
         R"({"defaultProfile": "custom"})",
         {"--categories", "gps,camera"},
         "photo_clean.jpg",
         {"IFD0:Artist", "XMP-xmp:CreateDate"},
         {"GPS:GPSLatitude", "IFD0:Make"}},
        {"default profile all from the file",
         R"({"defaultProfile": "all"})",
         {},
         "photo_clean.jpg",
         {},
         {"IFD0:Artist", "XMP-dc:Creator", "IFD0:XResolution"}},
        {"--profile overrides the file",
         R"({"defaultProfile": "all"})",
         {"--profile", "privacy"},
         "photo_clean.jpg",
         {"IFD0:XResolution"},
         {"IFD0:Artist"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed for each case, or a case without settings would inherit the file of the one
        // before.
        fs::remove_all(config.path() / "Nimbrel");
        if (!c.settings.empty()) writeSettings(c.settings);
        // c refers into the array, so subtracting its start gives the index: out-0, out-1 and so
        // on. With a folder of its own per case, the listing below holds just one copy.
        const std::string out = dir / ("out-" + std::to_string(&c - cases));
        std::vector<std::string> args = {"clean", "-o", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // The shared fixture is passed directly, which works because -o writes copies and leaves
        // the source as it was.
        args.push_back(Fixture("photo.jpg"));
        const auto result = run(args);
        ASSERT_EQ(result.status, 0) << result.out << result.err;
        ASSERT_EQ(namesIn(out), std::vector<std::string>{c.copy});
        const auto keys = ExifToolKeys(out + "/" + c.copy);
        for (const auto& key : c.kept) EXPECT_TRUE(has(keys, key)) << key;
        for (const auto& key : c.removed) EXPECT_FALSE(has(keys, key)) << key;
    }
}

}  // namespace
}  // namespace nimbrel::testing
