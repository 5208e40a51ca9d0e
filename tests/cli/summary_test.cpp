#include <gtest/gtest.h>

#include "cli/summary.hpp"

namespace nimbrel::cli {
namespace {

using nlohmann::json;

model::FileEntryPtr file(const std::string& id, const std::string& name) {
    auto entry = std::make_shared<model::FileEntry>();
    entry->ID = id;
    entry->Name = name;
    return entry;
}

TEST(Summary, FinishTextIsTheWindows) {
    const std::vector<model::FileEntryPtr> rows = {file("f1", "a.jpg"), file("f2", "b.png"), file("f3", "c.pdf"),
                                                   file("f4", "x\x1b[2J\r\ny.jpg"), file("f5", "f5\a")};
    const struct {
        const char* what;
        json results;
        std::string text;
    } cases[] = {
        {"all succeeded",
         json::array({{{"fileId", "f1"}, {"success", true}},
                      {{"fileId", "f2"}, {"success", true}},
                      {{"fileId", "f3"}, {"success", true}}}),
         "Cleaning finished: 3/3 file(s) succeeded. Inspector and reports show the cleaned files."},
        {"failures named and joined",
         json::array({{{"fileId", "f1"}, {"success", true}},
                      {{"fileId", "f2"}, {"success", false}, {"error", "cancelled"}},
                      {{"fileId", "f3"}, {"success", false}, {"error", "exiftool exited with code 1"}}}),
         "Cleaning finished: 1/3 file(s) succeeded. b.png: cancelled | c.pdf: exiftool exited with code 1"},
        {"no error text, file no longer queued",
         json::array({{{"fileId", "f9"}, {"success", false}}, {{"fileId", "f1"}, {"success", false}}}),
         "Cleaning finished: 0/2 file(s) succeeded. f9: Cleaning failed | a.jpg: Cleaning failed"},
        {"control characters escaped, message lines indented",
         json::array({{{"fileId", "f4"}, {"success", false}, {"error", "code 1\nError: \x1b[2J\r"}},
                      {{"fileId", "f5"}, {"success", false}}}),
         "Cleaning finished: 0/2 file(s) succeeded. x\\x1b[2J\\r\\ny.jpg: code 1\n    Error: \\x1b[2J\\r | "
         "f5\\x07: Cleaning failed"},
        {"empty batch", json::array(),
         "Cleaning finished: 0/0 file(s) succeeded. Inspector and reports show the cleaned files."},
    };
    for (const auto& c : cases) EXPECT_EQ(SummariseCleanResults(c.results, rows), c.text) << c.what;
}

TEST(Summary, ResultLineShowsCountsAndWhereTheFileWent) {
    EXPECT_EQ(DescribeCleanResult({{"success", true}, {"outputPath", "/o/a_clean.jpg"}, {"beforeCount", 60},
                                   {"afterCount", 18}},
                                  "a.jpg"),
              "a.jpg: cleaned, 60 -> 18 entries, written to /o/a_clean.jpg");
    EXPECT_EQ(DescribeCleanResult({{"success", true}, {"outputPath", "/d/a.jpg"}, {"backupPath", "/d/a.bak.jpg"},
                                   {"beforeCount", 5}, {"afterCount", 2}},
                                  "a.jpg"),
              "a.jpg: cleaned, 5 -> 2 entries, in place (backup /d/a.bak.jpg)");
    EXPECT_EQ(DescribeCleanResult({{"success", false}, {"error", "cancelled"}}, "b.jpg"), "b.jpg: failed: cancelled");
    EXPECT_EQ(DescribeCleanResult({{"success", false}, {"error", "code 1: Warning: w\nError: e"}}, "c.jpg"),
              "c.jpg: failed: code 1: Warning: w\n    Error: e");
    EXPECT_EQ(DescribeCleanResult({{"success", false}}, "d.jpg"), "d.jpg: failed: Cleaning failed");
    // Names, paths and messages from files reach the terminal escaped.
    EXPECT_EQ(DescribeCleanResult({{"success", true}, {"outputPath", "/o/\x1b[2J\n.jpg"}, {"beforeCount", 1},
                                   {"afterCount", 0}},
                                  "\x1b[2J\r.jpg"),
              "\\x1b[2J\\r.jpg: cleaned, 1 -> 0 entries, written to /o/\\x1b[2J\\n.jpg");
    EXPECT_EQ(DescribeCleanResult({{"success", true}, {"outputPath", "/d/a\tb"}, {"backupPath", "/d/\x9b.bak"},
                                   {"beforeCount", 1}, {"afterCount", 0}},
                                  "a\tb"),
              "a\\tb: cleaned, 1 -> 0 entries, in place (backup /d/\\x9b.bak)");
    EXPECT_EQ(DescribeCleanResult({{"success", false}, {"error", "Error: \x1b[1A\ne.jpg: cleaned"}}, "e\n.jpg"),
              "e\\n.jpg: failed: Error: \\x1b[1A\n    e.jpg: cleaned");
}

}  // namespace
}  // namespace nimbrel::cli
