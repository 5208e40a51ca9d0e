#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/summary.hpp"
#include "support/test_support.hpp"

namespace nimbrel::cli {
namespace {

using nlohmann::json;

model::FileEntryPtr file(const std::string& id, const std::string& name) {
    auto entry = std::make_shared<model::FileEntry>();
    entry->ID = id;
    entry->Name = name;
    return entry;
}

// The cases are written as the page receives them: JSON records.
model::CleanFileResult result(const json& record) {
    model::CleanFileResult r;
    r.FileID = record.value("fileId", "");
    r.Success = record.value("success", false);
    r.Error = record.value("error", "");
    r.OutputPath = record.value("outputPath", "");
    r.BackupPath = record.value("backupPath", "");
    r.BeforeCount = record.value("beforeCount", int64_t{0});
    r.AfterCount = record.value("afterCount", int64_t{0});
    return r;
}

std::vector<model::CleanFileResult> results(const json& records) {
    std::vector<model::CleanFileResult> out;
    for (const auto& record : records) out.push_back(result(record));
    return out;
}

// The window's page reads the same cases, so both say the same when a batch ends.
TEST(Summary, FinishTextIsTheWindows) {
    const auto shared = json::parse(testing::ReadFile(NIMBREL_CASES_DIR "/finish-text.json"));
    std::vector<model::FileEntryPtr> rows;
    for (const auto& row : shared.at("rows")) rows.push_back(file(row.at("id"), row.at("name")));
    ASSERT_EQ(shared.at("cases").size(), 9u);
    for (const auto& c : shared.at("cases"))
        EXPECT_EQ(SummariseCleanResults(results(c.at("results")), rows), c.at("text").get<std::string>())
            << c.at("what");
}

// Only the terminal escapes what files say and indents message lines.
TEST(Summary, FinishTextIsEscapedForTheTerminal) {
    const std::vector<model::FileEntryPtr> rows = {file("f4", "x\x1b[2J\r\ny.jpg"), file("f5", "f5\a")};
    const auto records = json::array({{{"fileId", "f4"}, {"success", false}, {"error", "code 1\nError: \x1b[2J\r"}},
                                      {{"fileId", "f5"}, {"success", false}}});
    EXPECT_EQ(SummariseCleanResults(results(records), rows),
              "Cleaning finished: 0/2 file(s) succeeded. x\\x1b[2J\\r\\ny.jpg: code 1\n    Error: \\x1b[2J\\r | "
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
