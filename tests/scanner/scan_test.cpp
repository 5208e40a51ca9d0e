/*
 * Scans single files and checks the record that comes back: status, error text, writability, size,
 * sensitive categories and entries. Fixtures are read by the real ExifTool, and its own key list
 * serves as the reference for the entries. Failures and odd answers come from small shell scripts
 * run in its place, whose output and exit code the scan must turn into a record. One test changes
 * the working directory of the whole process and has to leave it again before the next test runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "exiftool/locate.hpp"
#include "exiftool/pool.hpp"
#include "scanner/scan.hpp"
#include "support/test_support.hpp"

namespace nimbrel::scanner {
namespace {

using namespace nimbrel::testing;
using model::FileEntry;

// Has no process pool, so the tests that need the persistent process build their own engine.
Engine realEngine() { return Engine{exiftool::Runner{ExifToolPath()}}; }

// The default engine is built anew for each call that leaves it out and lives until the call ends;
// tests that scan many files pass one engine instead.
FileEntry scan(const std::string& path, const Engine& engine = realEngine()) {
    return engine.Scan(Context::Background(), "f7", path);
}

TEST(HumanizeTag, Table) {
    // A space goes between a small letter and a capital, and before the last capital of a run when
    // a small letter follows it: "GPSLatitude" is split before the L, "ABc" before the B. A digit
    // or a hyphen brings no space, so "ID3Size" stays as it is. Letters outside ASCII count as
    // letters, and a byte that is not valid UTF-8 becomes the replacement character.
    struct Case {
        std::string tag, label;
    } cases[] = {
        {"GPSLatitude", "GPS Latitude"},
        {"CreateDate", "Create Date"},
        {"XPAuthor", "XP Author"},
        {"GPSVersionID", "GPS Version ID"},
        {"FNumber", "F Number"},
        {"YCbCrPositioning", "Y Cb Cr Positioning"},
        {"ID3Size", "ID3Size"},
        {"Caption-Abstract", "Caption-Abstract"},
        {"iPhone", "i Phone"},
        {"ISO", "ISO"},
        {"", ""},
        {"A", "A"},
        {"aB", "a B"},
        {"ABc", "A Bc"},
        {"\xc3\x89tatA", "\xc3\x89tat A"},
        {"x\xffY", "x\xef\xbf\xbdY"},
    };
    for (const auto& c : cases) EXPECT_EQ(detail::HumanizeTag(c.tag), c.label) << c.tag;
}

TEST(Scan, MissingFile) {
    TempDir dir;
    // The name and the extension come from the path alone, so they are filled in although nothing
    // exists there.
    const auto entry = scan(dir / "gone.jpg");
    EXPECT_EQ(entry.Id, "f7");
    EXPECT_EQ(entry.Name, "gone.jpg");
    EXPECT_EQ(entry.Ext, ".jpg");
    EXPECT_EQ(entry.Status, "error");
    EXPECT_EQ(entry.Size, 0);
    // A .jpg could be written, but not one that cannot be reached. This differs from a file that
    // ExifTool fails to read, which stays writable.
    EXPECT_FALSE(entry.Writable);
    // Only the start is fixed; the text after it gives the cause and is not checked.
    EXPECT_EQ(entry.Error.rfind("cannot access file: ", 0), 0u) << entry.Error;
    EXPECT_FALSE(entry.Metadata.has_value());
}

TEST(Scan, UnsupportedFileRunsNoExifTool) {
    TempDir dir;
    const auto path = dir / "notes.txt";
    WriteFile(path, "twelve bytes");
    // The ExifTool path leads nowhere, so an attempt to run it would end in an error record.
    // Getting "unsupported" with an empty error shows that the decision was made without it.
    const auto entry = scan(path, Engine{exiftool::Runner{dir / "no-such-exiftool"}});
    EXPECT_EQ(entry.Status, "unsupported");
    EXPECT_EQ(entry.Size, 12);
    EXPECT_FALSE(entry.Writable);
    EXPECT_EQ(entry.Error, "");
    EXPECT_FALSE(entry.Metadata.has_value());
    // Unset, not an empty list: nothing was inspected.
    EXPECT_FALSE(entry.Sensitive.has_value());
}

TEST(Scan, ExtensionIsTheLastElementsOwn) {
    TempDir dir;
    std::filesystem::create_directories(dir / "my.folder");
    // The dot is in the folder's name. Looking for the last dot in the whole path would give
    // ".folder/notes" as the extension.
    WriteFile(dir / "my.folder/notes", "x");
    WriteFile(dir / "REPORT.DOCX", "x");
    EXPECT_EQ(scan(dir / "my.folder/notes").Ext, "");
    // The extension is lower-cased, so that a name in capitals is treated as the same format.
    EXPECT_EQ(scan(dir / "REPORT.DOCX").Ext, ".docx");
}

TEST(Scan, ExifToolFailuresBecomeErrorRecords) {
    TempDir dir;
    const auto photo = dir / "a.jpg";
    // The content does not matter, since the scripts below ignore the file; its 17 bytes are the
    // size checked at the end.
    WriteFile(photo, "not really a jpeg");
    // Each script answers as ExifTool would. When a run fails, its words on standard error come
    // first, then the ExifTool:Error in its JSON, then the bare exit code. The JSON counts only if
    // it can be parsed and the reason is not blank, and a run ended by a signal reports just that.
    // An ExifTool:Error makes an error record even when the exit code is 0.
    struct Case {
        std::string script, error;
    } cases[] = {
        {"echo '[{\"SourceFile\":\"a\",\"IFD0:Make\":\"x\"}]'; exit 1",
         "ExifTool could not process the file (it exited with code 1)."},
        {"echo 'Error: boom  ' >&2; exit 2", "ExifTool could not process the file (ExifTool: boom)."},
        {"echo '<html>'", "parsing exiftool JSON output: "},
        {"echo '[]'", "exiftool returned no results"},
        {"echo '[{\"ExifTool:Error\":\"File format error\",\"IFD0:Make\":\"x\"}]'",
         "The file is damaged or is not the type its name says (ExifTool: File format error)."},
        {"kill -9 $$", "ExifTool could not process the file (it stopped before it finished)."},
        // With nothing on standard error, the reason ExifTool put in its JSON.
        {"echo '[{\"ExifTool:Error\":\" File is empty \"}]'; exit 1", "The file is empty (ExifTool: File is empty)."},
        {"echo '[{\"ExifTool:Error\":\"File format error\"}]'; exit 3",
         "The file is damaged or is not the type its name says (ExifTool: File format error)."},
        {"echo '[{\"ExifTool:Error\":\"File is empty\"}]'; echo 'Error: own words' >&2; exit 1",
         "ExifTool could not process the file (ExifTool: own words)."},
        {"echo '[{\"ExifTool:Error\":\"  \"}]'; exit 1",
         "ExifTool could not process the file (it exited with code 1)."},
        {"echo '[{\"ExifTool:Warning\":\"w\"}]'; exit 1",
         "ExifTool could not process the file (it exited with code 1)."},
        {"echo '[{\"ExifTool:Error\":\"File is'; exit 1",
         "ExifTool could not process the file (it exited with code 1)."},
        {"echo '[{\"ExifTool:Error\":\"File is empty\"}]'; kill -9 $$",
         "ExifTool could not process the file (it stopped before it finished)."},
        // Content that is none of the supported formats, whatever the name says.
        {"echo '[{\"File:FileType\":\"TXT\",\"File:WordCount\":3}]'",
         "unsupported content: ExifTool reads this file as TXT"},
        {"echo '[{\"File:FileType\":\"ZIP\",\"XML:Creator\":\"x\"}]'",
         "unsupported content: ExifTool reads this file as ZIP"},
        {"echo '[{\"File:FileType\":\"TXT\",\"ExifTool:Error\":\"Unknown file type\"}]'",
         "ExifTool cannot read this type of file (ExifTool: Unknown file type)."},
    };
    for (const auto& c : cases) {
        // Every case overwrites the same script, which works because the scan before it has
        // finished.
        const auto fake = WriteScript(dir / "exiftool", c.script);
        const auto entry = scan(photo, Engine{exiftool::Runner{fake}});
        EXPECT_EQ(entry.Status, "error") << c.script;
        // Compares the first characters, as many as the expected text has.
        EXPECT_EQ(entry.Error.substr(0, c.error.size()), c.error) << c.script;
        // An expected text that ends in a space is only a beginning, as with "parsing exiftool
        // JSON output: ", which the parser's own message follows. All the others must match to the
        // last character, so nothing may be added to them.
        if (c.error.back() != ' ') {
            EXPECT_EQ(entry.Error, c.error);
        }
        EXPECT_TRUE(entry.Writable) << "the format's writability is known before the run";
        EXPECT_EQ(entry.Size, 17);
        // Even where the script printed a tag such as IFD0:Make, a failed read lists no entries.
        EXPECT_FALSE(entry.Metadata.has_value());
    }
}

TEST(Scan, SensitiveCategoriesFollowCategoryOrderAndStatusFollowsEntries) {
    TempDir dir;
    const auto photo = dir / "a.png";
    WriteFile(photo, "x");
    // A fixture is read by the real ExifTool; the JSON cases are what no
    // fixture shows on its own, given by a stand-in.
    struct Case {
        std::string fixture, json, status;
        // Unset when no category was found, which is not the same as an empty list.
        std::optional<std::vector<std::string>> sensitive;
        // Counts the entries that are shown, not the keys that were read. The answer with
        // File:FileType, File:Comment and File:MIMEType has three keys but one entry, because the
        // other two are dropped.
        size_t entries;
    } cases[] = {
        // Its software entry (XMP-x) comes after its comments entry (XMP-dc).
        {"big-number.png", "", "sensitive_metadata_found",
         std::vector<std::string>{"gps", "author", "software", "comments"}, 25},
        {"other-only.png", "", "metadata_found", std::nullopt, 9},
        // Only keys that are dropped (File:, ExifTool:) are left of it, and
        // its warning says the rest went unread.
        {"truncated.jpg", "", "sensitive_metadata_found", std::nullopt, 0},
        // ICC profile dates are not timestamps.
        {"srgb.jpg", "", "metadata_found", std::nullopt, 31},
        {"", R"([{"File:FileType":"PNG","File:Comment":"hi","File:MIMEType":"image/png"}])", "sensitive_metadata_found",
         std::vector<std::string>{"comments"}, 1},
        {"", R"([{"File:FileType":"Extended WEBP","PNG:Title":1e999,"IPTC:City":"Lyon","IFD0:Copyright":"J"}])",
         "sensitive_metadata_found", std::vector<std::string>{"gps", "author"}, 3},
    };
    for (const auto& c : cases) {
        const std::string what = c.fixture.empty() ? c.json : c.fixture;
        // The quoted EOF keeps the shell from expanding anything in the JSON, so the scan gets it
        // exactly as written.
        const auto entry = c.fixture.empty() ? scan(photo, Engine{exiftool::Runner{WriteScript(
                                                               dir / "exiftool", "cat <<'EOF'\n" + c.json + "\nEOF")}})
                                             : scan(Fixture(c.fixture));
        EXPECT_EQ(entry.Status, c.status) << what;
        // Compares the order as well: the categories follow their fixed order, not the order of
        // the entries. big-number.png must give software before comments although its comments
        // entry comes first.
        EXPECT_EQ(entry.Sensitive, c.sensitive) << what;
        EXPECT_EQ(entry.MetadataCount(), static_cast<int64_t>(c.entries)) << what;
        // Without entries the list must be unset, not empty.
        EXPECT_EQ(entry.Metadata.has_value(), c.entries > 0) << what;
    }
}

TEST(Scan, DangerousFileNamesAreReadNotObeyed) {
    TempDir dir;
    // The file that the last name would clean if it were taken as arguments. Its bytes are kept to
    // prove that it was not touched.
    const auto victim = CopyFixture("photo.jpg", dir, "victim.jpg");
    const auto before = ReadFile(victim);
    // Relative names in the commands below resolve here, for the persistent process too.
    std::filesystem::current_path(dir.path());
    exiftool::Runner pooled = exiftool::Runner{ExifToolPath()};
    // A pool of one process, so that all names pass through the same argument stream and one
    // misread name could disturb the next.
    pooled.Processes = std::make_shared<exiftool::Pool>(ExifToolPath(), 1);
    const Engine engines[] = {realEngine(), Engine{pooled}};
    // Each name, obeyed instead of read, would be an option; the last one, split
    // into argument lines, cleans victim.jpg in place.
    for (const std::string name : {"-all=.jpg", "-.jpg", "-/x.jpg",
                                   "\xe2\x88\x92"
                                   "all=.jpg",
                                   "a.jpg\n-all=\n-overwrite_original\nvictim.jpg"}) {
        // The names are relative and passed on without a folder in front; with one, the leading
        // dash would no longer be the first character and the test would show nothing.
        CopyFixture("photo.jpg", dir, name);
        for (const auto& engine : engines) {
            const auto entry = scan(name, engine);
            EXPECT_EQ(entry.Status, "sensitive_metadata_found") << name << ": " << entry.Error;
            // The record keeps the name as it is, with dashes and line breaks, and only folders
            // are cut off: "-/x.jpg" is listed as "x.jpg".
            EXPECT_EQ(entry.Name, std::filesystem::path(name).filename().string());
        }
    }
    // The count covers all five names. A process that stopped over one of them would have been
    // replaced, giving 2 or more.
    EXPECT_EQ(pooled.Processes->Started(), 1) << "the persistent process read the names";
    EXPECT_EQ(ReadFile(victim), before);
    // The working directory belongs to the whole process, so without this the tests that follow
    // would run inside this test's folder.
    std::filesystem::current_path("/");
}

}  // namespace
}  // namespace nimbrel::scanner

namespace nimbrel::scanner {
namespace {

TEST(ScanFixtures, EachFormatsStatusCategoriesAndEntryOrder) {
    using V = std::vector<std::string>;
    struct Case {
        std::string file, status;
        bool writable;
        // Unset both for a file with no metadata and for one with only "other" entries; the status
        // tells the two apart.
        std::optional<V> sensitive;
    } cases[] = {
        {"photo.jpg", "sensitive_metadata_found", true,
         V{"gps", "author", "camera", "software", "company", "comments", "timestamps"}},
        {"photo.png", "sensitive_metadata_found", true, V{"gps", "author", "software", "comments", "timestamps"}},
        {"photo.tif", "sensitive_metadata_found", true,
         V{"gps", "author", "camera", "software", "comments", "timestamps"}},
        {"photo.webp", "sensitive_metadata_found", true,
         V{"gps", "author", "camera", "software", "comments", "timestamps"}},
        {"photo.heic", "sensitive_metadata_found", true,
         V{"gps", "author", "camera", "software", "comments", "timestamps"}},
        {"doc.pdf", "sensitive_metadata_found", true, V{"gps", "author", "software", "comments", "timestamps"}},
        {"doc.docx", "sensitive_metadata_found", true, V{"author", "software", "company", "comments", "timestamps"}},
        {"sheet.xlsx", "sensitive_metadata_found", true, V{"author", "software", "company", "comments", "timestamps"}},
        {"slides.pptx", "sensitive_metadata_found", true, V{"author", "software", "company", "comments", "timestamps"}},
        // Its entries are dated 1980-01-01 with DOS as their host, as Office writes them.
        {"clean.docx", "clean", true, std::nullopt},
        {"other-only.png", "metadata_found", true, std::nullopt},
        // A colour profile alone is no sensitive metadata.
        {"srgb.jpg", "metadata_found", true, std::nullopt},
        {"place.jpg", "sensitive_metadata_found", true, V{"gps", "author", "software"}},
        {"big-number.png", "sensitive_metadata_found", true, V{"gps", "author", "software", "comments"}},
    };
    const Engine engine = realEngine();
    for (const auto& c : cases) {
        const auto entry = scan(Fixture(c.file), engine);
        // Not fatal, so one run reports every fixture whose record has changed.
        EXPECT_EQ(entry.Status, c.status) << c.file << " " << entry.Error;
        EXPECT_EQ(entry.Writable, c.writable) << c.file;
        EXPECT_EQ(entry.Sensitive, c.sensitive) << c.file;
        EXPECT_EQ(entry.Size, static_cast<int64_t>(std::filesystem::file_size(Fixture(c.file))));
        // Entries follow the byte order of ExifTool's keys, minus its bookkeeping
        // groups; a document's own reader adds its findings after them.
        V keys;
        // The keys are rebuilt from the record in the order it lists them, for the comparison with
        // ExifTool's own list below.
        for (const auto& m : entry.Metadata.value_or(std::vector<model::MetadataEntry>{})) {
            // An entry is sensitive exactly when it has a category other than "other", so the two
            // fields cannot disagree.
            EXPECT_EQ(m.Sensitive, m.Category != "other") << m.Group << ":" << m.Tag;
            // These findings come from the document's own reader and ExifTool has no key for them,
            // so they would break the comparison below.
            if (m.Group == "Document") continue;
            keys.push_back(m.Group + ":" + m.Tag);
            EXPECT_EQ(m.Label, detail::HumanizeTag(m.Tag));
        }
        V expected = ExifToolKeys(Fixture(c.file));
        // std::string sorts by bytes, so capitals come before small letters: "XMP-dc" comes after
        // "PNG" and "ICC_Profile" before "IFD0".
        std::sort(expected.begin(), expected.end());
        // One comparison covers missing, extra and misplaced entries.
        EXPECT_EQ(keys, expected) << c.file;
    }
}

// The title ExifTool prints as 1e999 is shown as printed, and the position and
// author beside it are read.
TEST(ScanFixtures, OutOfRangeNumberIsReadAsItsText) {
    const auto entry = scan(Fixture("big-number.png"));
    // Fatal, because the entry list is dereferenced below and is unset when the read fails.
    ASSERT_EQ(entry.Status, "sensitive_metadata_found") << entry.Error;
    // Not const, because operator[] adds an empty entry for a key that is missing. A lost tag then
    // shows up as a mismatch with an empty value, not as a crash.
    std::map<std::string, model::MetadataEntry> byKey;
    for (const auto& m : *entry.Metadata) byKey[m.Group + ":" + m.Tag] = m;
    EXPECT_EQ(byKey["PNG:Title"].Value, "1e999");
    EXPECT_EQ(byKey["PNG:Title"].Category, "other");
    // A tag with several values is shown as a JSON list. The number in it keeps its printed form
    // too, although 1e999 is too large for a double and could not be written back from one.
    EXPECT_EQ(byKey["XMP-dc:Subject"].Value, R"([1e999,"paris"])");
    EXPECT_EQ(byKey["PNG:Author"].Value, "Jane Doe");
    EXPECT_EQ(byKey["GPS:GPSLatitude"].Category, "gps");
    EXPECT_EQ(byKey["Composite:GPSPosition"].Value, "48 deg 51' 30.24\" N, 2 deg 17' 40.20\" E");
}

TEST(ScanFixtures, EntriesOfThePhoto) {
    const auto entry = scan(Fixture("photo.jpg"));
    // Returns a copy of the entry. When the key is missing it records a failure and returns an
    // empty entry, so the checks that use it fail as well and the test goes on to its end.
    auto find = [&](const std::string& key) {
        for (const auto& m : *entry.Metadata)
            if (m.Group + ":" + m.Tag == key) return m;
        ADD_FAILURE() << "no entry " << key;
        return model::MetadataEntry{};
    };
    // Compares the whole entry, so label, printed value, category and both flags are fixed at
    // once.
    EXPECT_EQ(find("Composite:GPSLatitude"), (model::MetadataEntry{"Composite", "GPSLatitude", "GPS Latitude",
                                                                   "48 deg 51' 30.24\" N", "gps", true, true}));
    const auto modify = find("IFD0:ModifyDate");
    EXPECT_EQ(modify.Category, "timestamps");
    EXPECT_TRUE(modify.Removable);
    // The same kind of date in XMP: the label is made from the tag alone, without the group.
    const auto xmpCreate = find("XMP-xmp:CreateDate");
    EXPECT_EQ(xmpCreate.Label, "Create Date");
    EXPECT_TRUE(xmpCreate.Removable);
    EXPECT_EQ(find("XMP-xmpMM:Manager").Category, "company");
    EXPECT_EQ(find("IFD0:Make").Category, "camera");
    // The JPEG comment (COM segment) is the one File entry shown.
    EXPECT_EQ(find("File:Comment"),
              (model::MetadataEntry{"File", "Comment", "Comment", "Shot by Jane", "comments", true, true}));
    // ExifTool also reports facts about the file itself in this group, such as its type, and those
    // must not be listed as metadata.
    for (const auto& m : *entry.Metadata) EXPECT_TRUE(m.Group != "File" || m.Tag == "Comment") << m.Tag;
}

TEST(ScanFixtures, UnreadableFiles) {
    const Engine engine = realEngine();
    struct Case {
        std::string file, error;
    } cases[] = {
        {"corrupt.jpg", "The file is damaged or is not the type its name says (ExifTool: File format error)."},
        {"empty.jpg", "The file is empty (ExifTool: File is empty)."},
        {"text.pdf", "unsupported content: ExifTool reads this file as TXT"},
    };
    for (const auto& c : cases) {
        const auto entry = scan(Fixture(c.file), engine);
        EXPECT_EQ(entry.Status, "error") << c.file;
        EXPECT_EQ(entry.Error, c.error) << c.file;
        // Writable follows from the format that the name stands for, so it stays true when the
        // content turns out to be unreadable.
        EXPECT_TRUE(entry.Writable) << c.file;
        // The size is taken from the file on disk and is right even when the read fails.
        EXPECT_EQ(entry.Size, static_cast<int64_t>(std::filesystem::file_size(Fixture(c.file)))) << c.file;
        EXPECT_FALSE(entry.Metadata.has_value()) << c.file;
        EXPECT_FALSE(entry.Sensitive.has_value()) << c.file;
    }
    // The name decides first: text in a .txt file is "unsupported" with no error, while text in a
    // .pdf is an error, because its name promised a format that can be read.
    const auto text = scan(Fixture("notes.txt"), engine);
    EXPECT_EQ(text.Status, "unsupported");
    EXPECT_EQ(text.Size, 35);
}

}  // namespace
}  // namespace nimbrel::scanner
