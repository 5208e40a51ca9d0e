#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/finish_text.hpp"
#include "cli/summary.hpp"

namespace nimbrel::cli {
namespace {

using nlohmann::json;

model::FileEntryPtr file(const std::string& id, const std::string& name) {
    auto entry = std::make_shared<model::FileEntry>();
    entry->Id = id;
    entry->Name = name;
    return entry;
}

// The cases are written as the page receives them: JSON records.
model::CleanFileResult result(const json& record) {
    model::CleanFileResult r;
    r.FileId = record.value("fileId", "");
    r.Success = record.value("success", false);
    r.Error = record.value("error", "");
    r.OutputPath = record.value("outputPath", "");
    r.BackupPath = record.value("backupPath", "");
    r.BeforeCount = record.value("beforeCount", int64_t{0});
    r.AfterCount = record.value("afterCount", int64_t{0});
    return r;
}

// The summary of a batch cleaned in place, its failures named from `rows`.
app::BatchSummary summary(const json& records, const std::vector<model::FileEntryPtr>& rows) {
    std::vector<model::CleanFileResult> results;
    for (const auto& record : records) results.push_back(result(record));
    return app::SummariseBatch({.ReplaceOriginal = true}, results, rows);
}

TEST(Summary, FinishLineCountsThenListsEachFailureOnALine) {
    const std::vector<model::FileEntryPtr> rows = {file("f1", "IMG_2041.jpg"), file("f2", "Quarterly report Q3.pdf"),
                                                   file("f3", "scan-0007.png")};
    struct Case {
        std::string what;
        json results;
        std::string text;
    } cases[] = {
        {"every file cleaned",
         json::array({{{"fileId", "f1"}, {"success", true}}, {{"fileId", "f2"}, {"success", true}}}),
         "Cleaned 2 of 2 files."},
        {"one file", json::array({{{"fileId", "f1"}, {"success", true}}}), "Cleaned 1 of 1 file."},
        {"one file failed", json::array({{{"fileId", "f1"}, {"success", false}, {"error", "cancelled"}}}),
         "Cleaned 0 of 1 file; 1 failed.\nIMG_2041.jpg: cancelled"},
        {"failures in order, one without a message, one no longer queued",
         json::array({{{"fileId", "f1"}, {"success", true}},
                      {{"fileId", "f3"}, {"success", false}, {"error", "exiftool exited with code 1"}},
                      {{"fileId", "f9"}, {"success", false}},
                      {{"fileId", "f2"}, {"success", false}, {"error", "cancelled"}}}),
         "Cleaned 1 of 4 files; 3 failed.\nscan-0007.png: exiftool exited with code 1\nf9: Cleaning failed\n"
         "Quarterly report Q3.pdf: cancelled"},
        {"backups said where they are",
         json::array({{{"fileId", "f1"}, {"success", true}, {"backupPath", "/d/IMG_2041.bak.jpg"}},
                      {{"fileId", "f3"}, {"success", true}, {"backupPath", "/d/scan-0007.bak.png"}}}),
         "Cleaned 2 of 2 files. 2 backups with the original metadata are beside the files, named NAME.bak.EXT."},
        {"one backup, a failure's not counted",
         json::array({{{"fileId", "f1"}, {"success", true}, {"backupPath", "/d/IMG_2041.bak.jpg"}},
                      {{"fileId", "f3"}, {"success", false}, {"error", "cancelled"}, {"backupPath", "/d/x"}}}),
         "Cleaned 1 of 2 files; 1 failed. 1 backup with the original metadata is beside the file, named "
         "NAME.bak.EXT.\nscan-0007.png: cancelled"},
        {"nothing to clean", json::array(), "Cleaned 0 of 0 files."},
    };
    for (const auto& c : cases) EXPECT_EQ(FinishLine(summary(c.results, rows)), c.text) << c.what;
}

// Only the terminal escapes what files say and indents message lines.
TEST(Summary, FinishLineIsEscapedForTheTerminal) {
    const std::vector<model::FileEntryPtr> rows = {file("f4", "x\x1b[2J\r\ny.jpg"), file("f5", "f5\a")};
    const auto records = json::array({{{"fileId", "f4"}, {"success", false}, {"error", "code 1\nError: \x1b[2J\r"}},
                                      {{"fileId", "f5"}, {"success", false}}});
    EXPECT_EQ(FinishLine(summary(records, rows)),
              "Cleaned 0 of 2 files; 2 failed.\nx\\x1b[2J\\r\\ny.jpg: code 1\n    Error: \\x1b[2J\\r\n"
              "f5\\x07: Cleaning failed");
}

TEST(Summary, ResultLineShowsCountsAndWhereTheFileWent) {
    EXPECT_EQ(
        DescribeCleanResult(
            result({{"success", true}, {"outputPath", "/o/a_clean.jpg"}, {"beforeCount", 60}, {"afterCount", 18}}),
            "a.jpg"),
        "a.jpg: cleaned, 60 -> 18 entries, written to /o/a_clean.jpg");
    EXPECT_EQ(DescribeCleanResult(result({{"success", true},
                                          {"outputPath", "/d/a.jpg"},
                                          {"backupPath", "/d/a.bak.jpg"},
                                          {"beforeCount", 5},
                                          {"afterCount", 2}}),
                                  "a.jpg"),
              "a.jpg: cleaned, 5 -> 2 entries, in place (backup /d/a.bak.jpg)");
    // Its backup deleted, a file cleaned in place names none, nor a copy.
    EXPECT_EQ(DescribeCleanResult(
                  result({{"success", true}, {"outputPath", "/d/a.jpg"}, {"beforeCount", 5}, {"afterCount", 2}}),
                  "a.jpg", true),
              "a.jpg: cleaned, 5 -> 2 entries, in place");
    EXPECT_EQ(DescribeCleanResult(result({{"success", false}, {"error", "cancelled"}}), "b.jpg"),
              "b.jpg: failed: cancelled");
    EXPECT_EQ(DescribeCleanResult(result({{"success", false}, {"error", "code 1: Warning: w\nError: e"}}), "c.jpg"),
              "c.jpg: failed: code 1: Warning: w\n    Error: e");
    EXPECT_EQ(DescribeCleanResult(result({{"success", false}}), "d.jpg"), "d.jpg: failed: Cleaning failed");
    // Names, paths and messages from files reach the terminal escaped.
    EXPECT_EQ(
        DescribeCleanResult(
            result({{"success", true}, {"outputPath", "/o/\x1b[2J\n.jpg"}, {"beforeCount", 1}, {"afterCount", 0}}),
            "\x1b[2J\r.jpg"),
        "\\x1b[2J\\r.jpg: cleaned, 1 -> 0 entries, written to /o/\\x1b[2J\\n.jpg");
    EXPECT_EQ(DescribeCleanResult(result({{"success", true},
                                          {"outputPath", "/d/a\tb"},
                                          {"backupPath", "/d/\x9b.bak"},
                                          {"beforeCount", 1},
                                          {"afterCount", 0}}),
                                  "a\tb"),
              "a\\tb: cleaned, 1 -> 0 entries, in place (backup /d/\\x9b.bak)");
    EXPECT_EQ(DescribeCleanResult(result({{"success", false}, {"error", "Error: \x1b[1A\ne.jpg: cleaned"}}), "e\n.jpg"),
              "e\\n.jpg: failed: Error: \\x1b[1A\n    e.jpg: cleaned");
}

}  // namespace
}  // namespace nimbrel::cli
