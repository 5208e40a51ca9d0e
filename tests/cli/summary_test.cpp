/*
 * Checks the two texts a user reads after cleaning: the closing line for a whole batch and the
 * line for one file. Records written as JSON pass through result into CleanFileResult; summary
 * hands a list of them to app::SummariseBatch, and FinishLine turns what that returns into words,
 * while DescribeCleanResult takes a single result directly. Expected strings are compared in full,
 * so a change of wording, plural or punctuation shows up here. Control characters are put into
 * paths, names and messages to check how they are escaped.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/finish_text.hpp"
#include "cli/summary.hpp"

namespace nimbrel::cli {
namespace {

using nlohmann::json;

// Only the id and the name are set; every other field keeps its default.
model::FileEntryPtr file(const std::string& id, const std::string& name) {
    auto entry = std::make_shared<model::FileEntry>();
    entry->Id = id;
    entry->Name = name;
    return entry;
}

// The cases are written as the page receives them: JSON records.
model::CleanFileResult result(const json& record) {
    // A record needs just the keys its case is about, since an absent one falls back to the
    // default given here.
    model::CleanFileResult r;
    r.FileId = record.value("fileId", "");
    r.Success = record.value("success", false);
    r.Error = record.value("error", "");
    r.Cancelled = record.value("cancelled", false);
    r.OutputPath = record.value("outputPath", "");
    r.BackupPath = record.value("backupPath", "");
    // value() takes its return type from the default, so int64_t{0} keeps the count at 64 bits; a
    // plain 0 would read it as int.
    r.BeforeCount = record.value("beforeCount", int64_t{0});
    r.AfterCount = record.value("afterCount", int64_t{0});
    return r;
}

// The summary of a batch cleaned in place, its failures named from `rows`.
app::BatchSummary summary(const json& records, const std::vector<model::FileEntryPtr>& rows) {
    std::vector<model::CleanFileResult> results;
    for (const auto& record : records) results.push_back(result(record));
    // The batch is marked as cleaned in place, so the finish line speaks of backups beside the
    // files and not of an output folder.
    return app::SummariseBatch({.ReplaceOriginal = true}, results, rows);
}

// The window's finish line, word for word: counts only, never a file's name.
TEST(Summary, FinishLineCountsWhatHappenedAndNamesNoFile) {
    // The repeated records below carry no fileId and so match no row: the totals come from the
    // results, as 20 results against these three rows show.
    const std::vector<model::FileEntryPtr> rows = {file("f1", "IMG_2041.jpg"), file("f2", "Quarterly report Q3.pdf"),
                                                   file("f3", "scan-0007.png")};
    const json ok = {{"success", true}};
    const json failed = {{"success", false}, {"error", "exiftool exited with code 1"}};
    // The flag, not the error text, makes a result count as cancelled: the last case has the error
    // "cancelled" without the flag and expects "1 failed".
    const json cancelled = {{"success", false}, {"error", "cancelled"}, {"cancelled", true}};
    // `n` results of one kind.
    const auto times = [](int n, const json& record) {
        json list = json::array();
        for (int i = 0; i < n; ++i) list.push_back(record);
        return list;
    };
    // Each part is itself an array, so its records are copied one by one; pushing a part whole
    // would nest arrays, and value() throws on an array.
    const auto joined = [](std::initializer_list<json> parts) {
        json list = json::array();
        for (const auto& part : parts)
            for (const auto& record : part) list.push_back(record);
        return list;
    };
    // A sentence about failures, cancellations or backups appears only when its count is above
    // zero. With 140 cleaned, 5 failed and 855 cancelled the total is 140 + 5 + 855 = 1,000, and
    // each group gets its own sentence. A count of one takes the singular: "file", "was",
    // "backup".
    struct Case {
        std::string what;
        json results;
        std::string text;
    } cases[] = {
        {"every file cleaned", times(20, ok), "Cleaned 20 of 20 files."},
        {"one file", times(1, ok), "Cleaned 1 of 1 file."},
        {"nothing to clean", json::array(), "Cleaned 0 of 0 files."},
        {"some failed, none named", joined({times(17, ok), times(3, failed)}), "Cleaned 17 of 20 files. 3 failed."},
        {"a failure without a message, from a file no longer queued",
         json::array({{{"fileId", "f9"}, {"success", false}}}), "Cleaned 0 of 1 file. 1 failed."},
        {"cancelled, thousands grouped", joined({times(145, ok), times(855, cancelled)}),
         "Cleaned 145 of 1,000 files. 855 were not cleaned (cancelled)."},
        {"one cancelled", joined({times(2, ok), times(1, cancelled)}),
         "Cleaned 2 of 3 files. 1 was not cleaned (cancelled)."},
        {"failed and cancelled", joined({times(140, ok), times(5, failed), times(855, cancelled)}),
         "Cleaned 140 of 1,000 files. 5 failed. 855 were not cleaned (cancelled)."},
        {"backups said where they are",
         json::array({{{"fileId", "f1"}, {"success", true}, {"backupPath", "/d/IMG_2041.bak.jpg"}},
                      {{"fileId", "f3"}, {"success", true}, {"backupPath", "/d/scan-0007.bak.png"}}}),
         "Cleaned 2 of 2 files. 2 backups with the original metadata are beside the files, named NAME.bak.EXT."},
        {"one backup, a failure's not counted",
         json::array({{{"fileId", "f1"}, {"success", true}, {"backupPath", "/d/IMG_2041.bak.jpg"}},
                      {{"fileId", "f3"}, {"success", false}, {"error", "cancelled"}, {"backupPath", "/d/x"}}}),
         "Cleaned 1 of 2 files. 1 failed. 1 backup with the original metadata is beside the file, named "
         "NAME.bak.EXT."},
    };
    for (const auto& c : cases) EXPECT_EQ(FinishLine(summary(c.results, rows)), c.text) << c.what;
}

// Copies written to a folder: the line says where, escaped for the terminal.
TEST(Summary, FinishLineSaysWhereTheCopiesAreEscaped) {
    // The second result keeps the default Success and counts as failed. Its message holds a line
    // break and an ESC byte, but the closing line gives only the number, so none of that text
    // appears.
    std::vector<model::CleanFileResult> results(2);
    results[0].Success = true;
    results[1].Error = "exiftool exited with code 1\nError: \x1b[2J";
    // The folder's ESC and line break come out as the visible \x1b and \n, which keeps the finish
    // on one line. No rows are passed, as no file is named.
    const auto copies = app::SummariseBatch({.OutputFolder = "/o/x\x1b[2J\ny"}, results, {});
    EXPECT_EQ(FinishLine(copies), "Cleaned 1 of 2 files. 1 failed. Cleaned copies are in /o/x\\x1b[2J\\ny.");
}

// Three things decide how the place is told: a backup path means in place, a true third argument
// means in place even with an output path, and otherwise the output path is shown as the place
// written to.
TEST(Summary, ResultLineShowsCountsAndWhereTheFileWent) {
    EXPECT_EQ(
        DescribeCleanResult(
            result({{"success", true}, {"outputPath", "/o/a_clean.jpg"}, {"beforeCount", 60}, {"afterCount", 18}}),
            "a.jpg"),
        "a.jpg: cleaned, 60 -> 18 entries, written to /o/a_clean.jpg");
    // Counts read as words: one entry, thousands grouped.
    EXPECT_EQ(DescribeCleanResult(result({{"success", true}, {"beforeCount", 1234}, {"afterCount", 1}}), "b.jpg", true),
              "b.jpg: cleaned, 1,234 -> 1 entry, in place");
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
    // The message keeps its line break, and what follows is indented by four spaces so that it
    // still reads as part of the result for c.jpg.
    EXPECT_EQ(DescribeCleanResult(result({{"success", false}, {"error", "code 1: Warning: w\nError: e"}}), "c.jpg"),
              "c.jpg: failed: code 1: Warning: w\n    Error: e");
    // Without a message a fixed text is used, so that something follows the colon.
    EXPECT_EQ(DescribeCleanResult(result({{"success", false}}), "d.jpg"), "d.jpg: failed: Cleaning failed");
    // Names, paths and messages from files reach the terminal escaped.
    EXPECT_EQ(
        DescribeCleanResult(
            result({{"success", true}, {"outputPath", "/o/\x1b[2J\n.jpg"}, {"beforeCount", 1}, {"afterCount", 0}}),
            "\x1b[2J\r.jpg"),
        "\\x1b[2J\\r.jpg: cleaned, 1 -> 0 entries, written to /o/\\x1b[2J\\n.jpg");
    // A lone \x9b is not valid UTF-8 and is shown as that byte. The json object stores such a
    // string unchecked, so the record can carry it; only dumping it would throw.
    EXPECT_EQ(DescribeCleanResult(result({{"success", true},
                                          {"outputPath", "/d/a\tb"},
                                          {"backupPath", "/d/\x9b.bak"},
                                          {"beforeCount", 1},
                                          {"afterCount", 0}}),
                                  "a\tb"),
              "a\\tb: cleaned, 1 -> 0 entries, in place (backup /d/\\x9b.bak)");
    // Unindented, the second line of this message would look like a result line for a file e.jpg.
    // The break in the name is escaped, while the one in the message is kept.
    EXPECT_EQ(DescribeCleanResult(result({{"success", false}, {"error", "Error: \x1b[1A\ne.jpg: cleaned"}}), "e\n.jpg"),
              "e\\n.jpg: failed: Error: \\x1b[1A\n    e.jpg: cleaned");
}

}  // namespace
}  // namespace nimbrel::cli
