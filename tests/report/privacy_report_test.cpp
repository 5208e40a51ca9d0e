/*
 * Checks the JSON privacy report both as exact text and as values read back. Fixed times and
 * hand-built entries go through FormatGeneratedAt and PrivacyReportText, whose output is compared
 * byte for byte, while WritePrivacyReportJson is driven with a recording sink, a failing sink and
 * a real file. The last test scans copied fixtures, writes their report, has Python read it and
 * compares each entry with what expectedFile builds. The time zone is process-wide state, so tests
 * that expect a fixed local time hold a TimeZone guard while they format.
 */
#include "report/privacy_report.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/utf8.hpp"
#include "scanner/scan.hpp"
#include "support/test_support.hpp"

namespace nimbrel::report {
namespace {

using detail::FormatGeneratedAt;
using detail::PrivacyReportText;
using namespace nimbrel::testing;
using model::FileEntry;
using model::FileEntryPtr;
using model::MetadataEntry;
using ordered_json = nlohmann::ordered_json;

// Takes the entry by value, so a caller that passes a named entry keeps its own copy and can go on
// using or changing it.
FileEntryPtr share(FileEntry e) { return std::make_shared<const FileEntry>(std::move(e)); }

// Sets the process's time zone for the scope and puts the old one back after.
class TimeZone {
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may not survive a change to the environment. tzset then makes the C library take up the new
    // zone.
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // A variable that was unset is removed again rather than set to an empty string, since the C
    // library treats those two states differently.
    ~TimeZone() {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // A copy would restore the zone a second time, possibly after a later guard had set another
    // one.
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    // Empty when TZ was not set at all, which is distinct from TZ being set to an empty string.
    std::optional<std::string> saved_;
};

// 2025-03-01T14:05:09Z and 2025-01-15T12:00:00Z.
constexpr std::time_t kMarch = 1740837909;
constexpr std::time_t kJanuary = 1736942400;

// Covers whole-hour, half-hour and 45-minute offsets on both sides of UTC. A zero offset is
// written as Z, not +00:00. New York appears twice because the offset must be the one in force at
// that moment: 180 days after 15 January is 14 July, when daylight time makes it -04:00 instead of
// -05:00.
TEST(PrivacyReport, GeneratedAtInTheLocalZone) {
    struct Case {
        const char* zone;
        std::time_t when;
        std::string text;
    } cases[] = {
        {"UTC", kMarch, "2025-03-01T14:05:09Z"},
        {"Asia/Kolkata", kMarch, "2025-03-01T19:35:09+05:30"},
        {"America/New_York", kJanuary, "2025-01-15T07:00:00-05:00"},
        {"America/New_York", kJanuary + 180 * 86400, "2025-07-14T08:00:00-04:00"},
        {"Europe/Paris", kMarch, "2025-03-01T15:05:09+01:00"},
        {"America/St_Johns", kJanuary, "2025-01-15T08:30:00-03:30"},
        {"Asia/Kathmandu", kJanuary, "2025-01-15T17:45:00+05:45"},
        // Local dates on either side of the UTC date.
        {"Pacific/Kiritimati", kMarch, "2025-03-02T04:05:09+14:00"},
        {"Pacific/Pago_Pago", kJanuary - 13 * 3600, "2025-01-14T12:00:00-11:00"},
        {"UTC", 0, "1970-01-01T00:00:00Z"},
    };
    for (const auto& c : cases) {
        // An unknown zone name can silently act as UTC, so a missing zone database would otherwise
        // look like a formatting error.
        ASSERT_TRUE(std::filesystem::exists(std::string("/usr/share/zoneinfo/") + c.zone)) << c.zone;
        // Built anew in each pass and destroyed at its end, so every case starts from the original
        // zone.
        TimeZone tz(c.zone);
        EXPECT_EQ(FormatGeneratedAt(c.when), c.text) << c.zone;
    }
}

TEST(PrivacyReport, EmptyQueueHasNullFiles) {
    TimeZone tz("UTC");
    // An empty queue gives null for files, not an empty array, while fileCount is still the number
    // 0. The comparison also fixes the two-space indent and the final newline.
    EXPECT_EQ(PrivacyReportText({}, kMarch),
              "{\n"
              "  \"generatedAt\": \"2025-03-01T14:05:09Z\",\n"
              "  \"fileCount\": 0,\n"
              "  \"files\": null\n"
              "}\n");
}

TEST(PrivacyReport, ExactLayoutAndEscapes) {
    TimeZone tz("Asia/Kolkata");
    // Metadata and Sensitive are left unset here, which must come out as null with a metadataCount
    // of 0. Both error texts are set, so both keys appear, ahead of path.
    FileEntry failed{.Id = "f1",
                     .Path = "C:\\in\\bad.jpg",
                     .Name = "bad.jpg",
                     .Ext = ".jpg",
                     .Status = model::file_status::kError,
                     .Error = "exiftool exited with code 1",
                     .CleanError = "backup failed"};
    // Id, Name, Ext, Size, Writable and CleanedPath are filled in but must not show up in the
    // expected text.
    FileEntry tagged{.Id = "f2",
                     .Path = "/in/<a>&b.png",
                     .Name = "<a>&b.png",
                     .Ext = ".png",
                     .Size = 99,
                     .Status = model::file_status::kSensitiveMetadataFound,
                     .Writable = true,
                     .CleanedPath = "/out/x.png"};
    // The PNG value mixes control characters, a backslash, the line separator U+2028, a byte that
    // is not valid UTF-8 and a valid two-byte letter. The space after \xff matters: a hex escape
    // takes in every hex digit that follows it.
    tagged.Metadata = std::vector<MetadataEntry>{
        {"GPS", "GPSLatitude", "GPS Latitude", "48 deg 51' 30.24\"", "gps", true, true},
        {"PNG", "Comment", "Comment", "a\tb\nc\r\\ \xe2\x80\xa8 bad\xff \xc3\xa9", "comments", true, false}};
    tagged.Sensitive = std::vector<model::Category>{"gps", "comments"};
    // Lists present but empty stay lists.
    FileEntry empty{.Id = "f3", .Path = "/in/empty.docx", .Status = model::file_status::kClean};
    empty.Metadata = std::vector<MetadataEntry>{};
    empty.Sensitive = std::vector<model::Category>{};

    EXPECT_EQ(PrivacyReportText({share(failed), share(tagged), share(empty)}, kMarch),
              R"({
  "generatedAt": "2025-03-01T19:35:09+05:30",
  "fileCount": 3,
  "files": [
    {
      "error": "exiftool exited with code 1",
      "cleanError": "backup failed",
      "path": "C:\\in\\bad.jpg",
      "status": "error",
      "metadataCount": 0,
      "sensitiveCategories": null,
      "metadata": null
    },
    {
      "path": "/in/\u003ca\u003e\u0026b.png",
      "status": "sensitive_metadata_found",
      "metadataCount": 2,
      "sensitiveCategories": [
        "gps",
        "comments"
      ],
      "metadata": [
        {
          "group": "GPS",
          "tag": "GPSLatitude",
          "label": "GPS Latitude",
          "value": "48 deg 51' 30.24\"",
          "category": "gps",
          "sensitive": true,
          "removable": true
        },
        {
          "group": "PNG",
          "tag": "Comment",
          "label": "Comment",
          "value": "a\tb\nc\r\\ \u2028 bad\ufffd )"
              "\xc3\xa9"
              R"(",
          "category": "comments",
          "sensitive": true,
          "removable": false
        }
      ]
    },
    {
      "path": "/in/empty.docx",
      "status": "clean",
      "metadataCount": 0,
      "sensitiveCategories": [],
      "metadata": []
    }
  ]
}
)");
}

// The report must reach the sink in a single call, and the sink's error must come back with its
// message unchanged and without a second attempt.
TEST(PrivacyReport, OneWriteWhoseErrorIsReturned) {
    const std::vector<FileEntryPtr> files = {share({.Id = "f1", .Path = "/in/a.jpg", .Status = "clean"})};
    std::vector<std::string> writes;
    // The bytes are copied into a string so that they can be examined after the call has returned.
    Status st = WritePrivacyReportJson(files, [&](std::string_view bytes) -> Status {
        writes.emplace_back(bytes);
        return {};
    });
    ASSERT_TRUE(st) << st.message();
    ASSERT_EQ(writes.size(), 1u);
    // The time is read when writing, in the local zone.
    const std::regex shape(
        R"re(\{\n  "generatedAt": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)",\n  "fileCount": 1,\n  "files": \[\n[^]*\n\}\n)re");
    // regex_match has to cover the whole text, so nothing may follow the final newline. [^]* is
    // used because a dot does not match line breaks.
    EXPECT_TRUE(std::regex_match(writes[0], shape)) << writes[0];

    int calls = 0;
    st = WritePrivacyReportJson(files, [&](std::string_view) -> Status {
        ++calls;
        return MakeError("write /out/r.json: no space left on device");
    });
    ASSERT_FALSE(st);
    EXPECT_EQ(st.message(), "write /out/r.json: no space left on device");
    EXPECT_EQ(calls, 1);
}

// What the report promises for the records, as ordered JSON values.
ordered_json expectedFile(const FileEntry& f) {
    // ordered_json keeps keys in insertion order and compares them in that order, so the
    // assignments below also state the key order of the report.
    ordered_json o = ordered_json::object();
    // Bad bytes are replaced when the report is written, so the expectation needs the same repair
    // before it can equal what is read back.
    auto text = [](const std::string& s) { return utf8::Repair(s); };
    if (!f.Error.empty()) o["error"] = text(f.Error);
    if (!f.CleanError.empty()) o["cleanError"] = text(f.CleanError);
    o["path"] = text(f.Path);
    o["status"] = text(f.Status);
    o["metadataCount"] = f.MetadataCount();
    // Null is assigned first to fix the key's place. It is replaced only if the list is present,
    // so a present but empty list stays [].
    o["sensitiveCategories"] = nullptr;
    if (f.Sensitive) {
        o["sensitiveCategories"] = ordered_json::array();
        for (const auto& c : *f.Sensitive) o["sensitiveCategories"].push_back(text(c));
    }
    o["metadata"] = nullptr;
    if (f.Metadata) {
        o["metadata"] = ordered_json::array();
        for (const auto& m : *f.Metadata)
            o["metadata"].push_back(ordered_json{{"group", text(m.Group)},
                                                 {"tag", text(m.Tag)},
                                                 {"label", text(m.Label)},
                                                 {"value", text(m.Value)},
                                                 {"category", text(m.Category)},
                                                 {"sensitive", m.Sensitive},
                                                 {"removable", m.Removable}});
    }
    return o;
}

// Parsing throws if the script prints anything but valid JSON, which fails the calling test.
ordered_json pythonRead(const std::string& path) {
    const std::string script = Fixture("../report/read_back.py");
    return ordered_json::parse(Capture("python3 " + ShellQuote(script) + " json " + ShellQuote(path)));
}

TEST(PrivacyReport, PythonReadsBackRealInspections) {
    TempDir dir;
    const auto engine = scanner::Engine{exiftool::Runner{ExifToolPath()}};
    std::vector<FileEntryPtr> files;
    int counter = 0;
    // Copies a fixture into the temporary directory under the given name, scans it, and appends
    // the result to files. The order of the calls therefore sets the indices used at the end:
    // photo is 0, corrupt.jpg is 4 and doc.pdf is 5.
    auto scan = [&](const std::string& fixture, const std::string& name) {
        auto e = engine.Scan(Context::Background(), "f" + std::to_string(++counter), CopyFixture(fixture, dir, name));
        files.push_back(share(e));
        return e;
    };
    const auto photo = scan("photo.jpg", "holiday <1> & \"2\".jpg");
    ASSERT_EQ(photo.Status, model::file_status::kSensitiveMetadataFound);
    ASSERT_EQ(scan("other-only.png", "other-only.png").Status, model::file_status::kMetadataFound);
    ASSERT_EQ(scan("clean.docx", "clean.docx").Status, model::file_status::kClean);
    ASSERT_EQ(scan("notes.txt", "notes.txt").Status, model::file_status::kUnsupported);
    ASSERT_EQ(scan("corrupt.jpg", "corrupt.jpg").Status, model::file_status::kError);
    scan("doc.pdf", "doc.pdf");

    // A copy, so the entry at index 0 keeps its empty CleanError. This one lands at index 6.
    FileEntry failedClean = photo;
    failedClean.CleanError = "exiftool exited with code 1: Error: Not a valid JPEG";
    files.push_back(share(failedClean));
    // Has metadata but no Sensitive list, so one entry combines an array with a null.
    FileEntry odd{.Id = "f9", .Path = "/in/bad\xff\xfe name.jpg", .Status = "metadata_found"};
    odd.Metadata = std::vector<MetadataEntry>{
        {"X", "T", "T", "<script>&amp;</script> \xe2\x80\xa8\xe2\x80\xa9 \x01 \xf0\x9f\x93\x82 \xc0\xaf", "other",
         false, false}};
    files.push_back(share(odd));

    const std::string path = dir / "report.json";
    Status st =
        WriteFileAtomically(path, 0666, [&](const ByteSink& sink) { return WritePrivacyReportJson(files, sink); });
    ASSERT_TRUE(st) << st.message();

    const std::string bytes = ReadFile(path);
    // Must stop the test here, because front() on an empty string is undefined.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.front(), '{') << "no byte-order mark";
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "}\n");
    // The first file's name contains both characters, so finding neither shows that they were
    // escaped.
    EXPECT_EQ(bytes.find('<'), std::string::npos);
    EXPECT_EQ(bytes.find('&'), std::string::npos);

    const auto read = pythonRead(path);
    ASSERT_TRUE(read.is_object());
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read.begin().key(), "generatedAt");
    const std::string generatedAt = read["generatedAt"];
    EXPECT_TRUE(std::regex_match(generatedAt, std::regex(R"re(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))re")))
        << generatedAt;
    EXPECT_EQ(read["fileCount"], files.size());
    ASSERT_TRUE(read["files"].is_array());
    // Stops on a size mismatch, since the loop and the checks below index without bounds checks.
    ASSERT_EQ(read["files"].size(), files.size());
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(read["files"][i], expectedFile(*files[i])) << "file " << i << ": " << files[i]->Path;

    // Spot checks of the expectation itself.
    EXPECT_EQ(read["files"][0]["path"], photo.Path);
    EXPECT_EQ(read["files"][0]["metadataCount"], photo.MetadataCount());
    EXPECT_EQ(read["files"][4].begin().key(), "error");
    // Error is empty in this entry and its key is left out, which makes cleanError the first key.
    EXPECT_EQ(read["files"][6].begin().key(), "cleanError");
    EXPECT_EQ(read["files"][7]["path"], "/in/bad\xef\xbf\xbd\xef\xbf\xbd name.jpg");
    // The last two bytes, \xc0\xaf, are an overlong form and not valid UTF-8. Each byte gets its
    // own U+FFFD, while the control character and the four-byte character come back intact.
    EXPECT_EQ(read["files"][7]["metadata"][0]["value"],
              "<script>&amp;</script> \xe2\x80\xa8\xe2\x80\xa9 \x01 \xf0\x9f\x93\x82 \xef\xbf\xbd\xef\xbf\xbd");
}

}  // namespace
}  // namespace nimbrel::report
