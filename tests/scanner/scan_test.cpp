#include <gtest/gtest.h>

#include <algorithm>

#include "exiftool/locate.hpp"
#include "scanner/scan.hpp"
#include "support/test_support.hpp"

namespace nimbrel::scanner {
namespace {

using namespace nimbrel::testing;
using model::FileEntry;

Engine realEngine() { return NewEngine(exiftool::NewRunner(ExifToolPath())); }

FileEntry scan(const std::string& path, const Engine& engine = realEngine()) {
    return engine.Scan(Context::Background(), "f7", path);
}

TEST(HumanizeTag, Table) {
    struct Case {
        std::string tag, label;
    } cases[] = {
        {"GPSLatitude", "GPS Latitude"},     {"CreateDate", "Create Date"},
        {"XPAuthor", "XP Author"},           {"GPSVersionID", "GPS Version ID"},
        {"FNumber", "F Number"},             {"YCbCrPositioning", "Y Cb Cr Positioning"},
        {"ID3Size", "ID3Size"},              {"Caption-Abstract", "Caption-Abstract"},
        {"iPhone", "i Phone"},               {"ISO", "ISO"},
        {"", ""},                            {"A", "A"},
        {"aB", "a B"},                       {"ABc", "A Bc"},
        {"\xc3\x89tatA", "\xc3\x89tat A"},   {"x\xffY", "x\xef\xbf\xbdY"},
    };
    for (const auto& c : cases) EXPECT_EQ(humanizeTag(c.tag), c.label) << c.tag;
}

TEST(Scan, MissingFile) {
    TempDir dir;
    const auto entry = scan(dir / "gone.jpg");
    EXPECT_EQ(entry.ID, "f7");
    EXPECT_EQ(entry.Name, "gone.jpg");
    EXPECT_EQ(entry.Ext, ".jpg");
    EXPECT_EQ(entry.Status, "error");
    EXPECT_EQ(entry.Size, 0);
    EXPECT_FALSE(entry.Writable);
    EXPECT_EQ(entry.Error.rfind("cannot access file: ", 0), 0u) << entry.Error;
    EXPECT_FALSE(entry.Metadata.has_value());
}

TEST(Scan, UnsupportedFileRunsNoExifTool) {
    TempDir dir;
    const auto path = dir / "notes.txt";
    WriteFile(path, "twelve bytes");
    const auto entry = scan(path, NewEngine(exiftool::NewRunner(dir / "no-such-exiftool")));
    EXPECT_EQ(entry.Status, "unsupported");
    EXPECT_EQ(entry.Size, 12);
    EXPECT_FALSE(entry.Writable);
    EXPECT_EQ(entry.Error, "");
    EXPECT_FALSE(entry.Metadata.has_value());
    EXPECT_FALSE(entry.Sensitive.has_value());
}

TEST(Scan, ExtensionIsTheLastElementsOwn) {
    TempDir dir;
    std::filesystem::create_directories(dir / "my.folder");
    WriteFile(dir / "my.folder/notes", "x");
    WriteFile(dir / "REPORT.DOCX", "x");
    EXPECT_EQ(scan(dir / "my.folder/notes").Ext, "");
    EXPECT_EQ(scan(dir / "REPORT.DOCX").Ext, ".docx");
}

TEST(Scan, ExifToolFailuresBecomeErrorRecords) {
    TempDir dir;
    const auto photo = dir / "a.jpg";
    WriteFile(photo, "not really a jpeg");
    struct Case {
        std::string script, error;
    } cases[] = {
        {"echo '[{\"SourceFile\":\"a\",\"IFD0:Make\":\"x\"}]'; exit 1", "exiftool exited with code 1"},
        {"echo 'Error: boom  ' >&2; exit 2", "exiftool exited with code 2: Error: boom"},
        {"echo '<html>'", "parsing exiftool JSON output: "},
        {"echo '[]'", "exiftool returned no results"},
        {"echo '[{\"ExifTool:Error\":\"File format error\",\"IFD0:Make\":\"x\"}]'", "File format error"},
        {"kill -9 $$", "exiftool exited with code -1"},
    };
    for (const auto& c : cases) {
        const auto fake = WriteScript(dir / "exiftool", c.script);
        const auto entry = scan(photo, NewEngine(exiftool::NewRunner(fake)));
        EXPECT_EQ(entry.Status, "error") << c.script;
        EXPECT_EQ(entry.Error.substr(0, c.error.size()), c.error) << c.script;
        if (c.error.back() != ' ') {
            EXPECT_EQ(entry.Error, c.error);
        }
        EXPECT_TRUE(entry.Writable) << "the format's writability is known before the run";
        EXPECT_EQ(entry.Size, 17);
        EXPECT_FALSE(entry.Metadata.has_value());
    }
}

TEST(Scan, SensitiveCategoriesFollowCategoryOrderAndStatusFollowsEntries) {
    TempDir dir;
    const auto photo = dir / "a.png";
    WriteFile(photo, "x");
    struct Case {
        std::string json, status;
        std::optional<std::vector<std::string>> sensitive;
        size_t entries;
    } cases[] = {
        {R"([{"Author:Artist":"me","Zed:GPSLatitude":"1","IFD0:ModifyDate":"d"}])", "sensitive_metadata_found",
         std::vector<std::string>{"gps", "author", "timestamps"}, 3},
        {R"([{"PNG:ImageWidth":1,"PNG:BitDepth":8}])", "metadata_found", std::nullopt, 2},
        {R"([{"File:FileSize":"1","System:FileName":"a","ExifTool:Warning":"w"}])", "clean", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto fake = WriteScript(dir / "exiftool", "cat <<'EOF'\n" + c.json + "\nEOF");
        const auto entry = scan(photo, NewEngine(exiftool::NewRunner(fake)));
        EXPECT_EQ(entry.Status, c.status) << c.json;
        EXPECT_EQ(entry.Sensitive, c.sensitive) << c.json;
        EXPECT_EQ(entry.MetadataCount(), static_cast<int64_t>(c.entries)) << c.json;
        EXPECT_EQ(entry.Metadata.has_value(), c.entries > 0);
    }
}

TEST(Scan, DangerousFileNamesAreReadNotObeyed) {
    TempDir dir;
    const auto victim = CopyFixture("photo.jpg", dir, "victim.jpg");
    const auto before = ReadFile(victim);
    // "-all=.jpg" would be an option that rewrites every tag of the next file.
    for (const std::string name : {"-all=.jpg", "-.jpg", "-/x.jpg", "\xe2\x88\x92" "all=.jpg"}) {
        CopyFixture("photo.jpg", dir, name);
        std::filesystem::current_path(dir.path());
        const auto entry = scan(name);
        EXPECT_EQ(entry.Status, "sensitive_metadata_found") << name << ": " << entry.Error;
        EXPECT_EQ(entry.Name, std::filesystem::path(name).filename().string());
    }
    EXPECT_EQ(ReadFile(victim), before);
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
        {"doc.docx", "sensitive_metadata_found", false, V{"author", "company", "comments", "timestamps"}},
        {"sheet.xlsx", "sensitive_metadata_found", false, V{"author", "company", "comments", "timestamps"}},
        {"slides.pptx", "sensitive_metadata_found", false, V{"author", "company", "comments", "timestamps"}},
        {"clean.docx", "clean", false, std::nullopt},
        {"other-only.png", "metadata_found", true, std::nullopt},
    };
    const Engine engine = realEngine();
    for (const auto& c : cases) {
        const auto entry = scan(Fixture(c.file), engine);
        EXPECT_EQ(entry.Status, c.status) << c.file << " " << entry.Error;
        EXPECT_EQ(entry.Writable, c.writable) << c.file;
        EXPECT_EQ(entry.Sensitive, c.sensitive) << c.file;
        EXPECT_EQ(entry.Size, static_cast<int64_t>(std::filesystem::file_size(Fixture(c.file))));
        // Entries follow the byte order of ExifTool's keys, minus its bookkeeping groups.
        V keys;
        for (const auto& m : entry.Metadata.value_or(std::vector<model::MetadataEntry>{}))
            keys.push_back(m.Group + ":" + m.Tag);
        V expected = ExifToolKeys(Fixture(c.file));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(keys, expected) << c.file;
        for (const auto& m : entry.Metadata.value_or(std::vector<model::MetadataEntry>{})) {
            EXPECT_EQ(m.Label, humanizeTag(m.Tag));
            EXPECT_EQ(m.Sensitive, m.Category != "other") << m.Group << ":" << m.Tag;
        }
    }
}

TEST(ScanFixtures, EntriesOfThePhoto) {
    const auto entry = scan(Fixture("photo.jpg"));
    auto find = [&](const std::string& key) {
        for (const auto& m : *entry.Metadata)
            if (m.Group + ":" + m.Tag == key) return m;
        ADD_FAILURE() << "no entry " << key;
        return model::MetadataEntry{};
    };
    EXPECT_EQ(find("Composite:GPSLatitude"),
              (model::MetadataEntry{"Composite", "GPSLatitude", "GPS Latitude", "48 deg 51' 30.24\" N", "gps", true, true}));
    const auto modify = find("IFD0:ModifyDate");
    EXPECT_EQ(modify.Category, "timestamps");
    EXPECT_FALSE(modify.Removable);
    const auto xmpCreate = find("XMP-xmp:CreateDate");
    EXPECT_EQ(xmpCreate.Label, "Create Date");
    EXPECT_TRUE(xmpCreate.Removable);
    EXPECT_EQ(find("XMP-xmpMM:Manager").Category, "company");
    EXPECT_EQ(find("IFD0:Make").Category, "camera");
}

TEST(ScanFixtures, UnreadableFiles) {
    const Engine engine = realEngine();
    for (const std::string file : {"corrupt.jpg", "empty.jpg"}) {
        const auto entry = scan(Fixture(file), engine);
        EXPECT_EQ(entry.Status, "error") << file;
        EXPECT_EQ(entry.Error, "exiftool exited with code 1") << file;
        EXPECT_TRUE(entry.Writable);
    }
    const auto text = scan(Fixture("notes.txt"), engine);
    EXPECT_EQ(text.Status, "unsupported");
    EXPECT_EQ(text.Size, 35);
}

}  // namespace
}  // namespace nimbrel::scanner
