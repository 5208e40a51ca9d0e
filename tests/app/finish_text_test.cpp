/*
 * Checks the closing sentence of a batch and the counts behind it, without touching a file: the
 * paths here are plain text. Small builders make queue rows, requests and results for single
 * files. SummariseBatch turns a request, its results and the rows into a summary, and FinishText
 * joins that summary and the notices into one line. The last test covers Counted, which groups a
 * number by thousands and picks the singular or plural noun.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "app/counted.hpp"
#include "app/finish_text.hpp"

namespace nimbrel::app {
namespace {

// Sets just the identifier and the name, because a result is tied to its row by the identifier and
// the name is what the summary takes from there.
model::FileEntryPtr row(const std::string& id, const std::string& name) {
    auto entry = std::make_shared<model::FileEntry>();
    entry->Id = id;
    entry->Name = name;
    return entry;
}

// An empty backup path means that no backup was kept; such a success adds nothing to the backup
// count.
model::CleanFileResult succeeded(const std::string& id, const std::string& backup = "") {
    return {.FileId = id, .Success = true, .OutputPath = "/d/" + id, .BackupPath = backup};
}

// Both texts may be empty. Without an error text the summary still has to give a reason, and a
// backup path given here must not be counted.
model::CleanFileResult failed(const std::string& id, const std::string& error = "", const std::string& backup = "") {
    return {.FileId = id, .Success = false, .Error = error, .BackupPath = backup};
}

// Success is false here as it is for a failure, so a summary that looked at Success alone would
// count the file among the failures.
model::CleanFileResult cancelled(const std::string& id) {
    return {.FileId = id, .Success = false, .Error = "cancelled", .Cancelled = true};
}

// Puts the cleaned files first and the cancelled ones after them, as when a batch is stopped
// partway. The identifiers (ok0, stop0 and so on) match no row in kRows, which is fine since
// neither kind is named.
std::vector<model::CleanFileResult> manyResults(int cleaned, int stopped) {
    std::vector<model::CleanFileResult> results;
    for (int i = 0; i < cleaned; ++i) results.push_back(succeeded("ok" + std::to_string(i)));
    for (int i = 0; i < stopped; ++i) results.push_back(cancelled("stop" + std::to_string(i)));
    return results;
}

model::CleanRequest toCopies(const std::string& folder) { return {.OutputFolder = folder}; }

// Names a folder as well, so that the tests show it is ignored when originals are replaced:
// "/unused" must not appear in a text or in CopiesFolder.
model::CleanRequest inPlace() { return {.OutputFolder = "/unused", .ReplaceOriginal = true}; }

// The queue after the batch: a failure is named from its row.
const std::vector<model::FileEntryPtr> kRows = {row("f1", "IMG_2041.jpg"), row("f2", "Quarterly report Q3.pdf"),
                                                row("f3", "scan-0007.png")};

// Each case gives the whole line, so the order of its parts and the spaces between them are
// checked too. The sentence about copies appears only when at least one file was cleaned into a
// folder: the case with two failures ends after "2 failed."
TEST(FinishText, Table) {
    struct Case {
        std::string what;
        model::CleanRequest request;
        std::vector<model::CleanFileResult> results;
        std::vector<std::string> notices;
        std::string text;
    } cases[] = {
        {"three successes into a folder",
         toCopies("/home/u/clean"),
         {succeeded("f1"), succeeded("f2"), succeeded("f3")},
         {},
         "Cleaned 3 of 3 files. Cleaned copies are in /home/u/clean."},
        {"one file: the singular",
         toCopies("/o"),
         {succeeded("f1")},
         {},
         "Cleaned 1 of 1 file. Cleaned copies are in /o."},
        {"failures and cancelled files are counted, never named",
         toCopies("/o"),
         {succeeded("f1"), cancelled("f2"), failed("f3", "exiftool exited with code 1")},
         {},
         "Cleaned 1 of 3 files. 1 failed. 1 was not cleaned (cancelled). Cleaned copies are in /o."},
        {"failures without error text, the first for a file no longer queued",
         toCopies("/o"),
         {failed("f9"), failed("f1")},
         {},
         "Cleaned 0 of 2 files. 2 failed."},
        {"a thousand files cancelled after 145: counts grouped by thousands",
         inPlace(),
         manyResults(145, 855),
         {},
         "Cleaned 145 of 1,000 files. 855 were not cleaned (cancelled)."},
        {"files cleaned in place: their backups named after the count",
         inPlace(),
         {succeeded("f1", "/d/IMG_2041.bak.jpg"), succeeded("f3", "/d/scan-0007.bak(2).png")},
         {},
         "Cleaned 2 of 2 files. 2 backups with the original metadata are beside the files, named NAME.bak.EXT."},
        {"one backup kept: a success without one and a failure's are not counted",
         inPlace(),
         {succeeded("f1", "/d/IMG_2041.bak.jpg"), succeeded("f2"), failed("f3", "damaged", "/d/scan-0007.bak.png")},
         {},
         "Cleaned 2 of 3 files. 1 failed. 1 backup with the original metadata is beside the file, named "
         "NAME.bak.EXT."},
        {"an empty batch", toCopies("/o"), {}, {}, "Cleaned 0 of 0 files."},
        {"the notices end the line, each after a space; an empty one adds nothing",
         toCopies("/o"),
         {succeeded("f1"), cancelled("f2")},
         {"Removed /o/.nbw-k1LLed, left by a clean that was interrupted.", "",
          "Removed /o/.nbb-Ab12Cd.tmp, left by a clean that was interrupted."},
         "Cleaned 1 of 2 files. 1 was not cleaned (cancelled). Cleaned copies are in /o. Removed /o/.nbw-k1LLed, "
         "left by a clean that was interrupted. Removed /o/.nbb-Ab12Cd.tmp, left by a clean that was interrupted."},
    };
    // For example, 145 cleaned and 855 cancelled results make a total of 1000, printed as "1,000".
    // In the case with one backup, f1 counts, f2 kept none and f3 failed, which leaves 1.
    for (const auto& c : cases)
        EXPECT_EQ(FinishText(SummariseBatch(c.request, c.results, kRows), c.notices), c.text) << c.what;
}

TEST(FinishText, SummaryCountsWhatThePageOffers) {
    // One result of each outcome, so a file put in the wrong group changes two counts at once.
    const auto copies = SummariseBatch(toCopies("/o"), {succeeded("f1"), failed("f2"), cancelled("f3")}, kRows);
    EXPECT_EQ(copies.CopiesFolder, "/o");
    EXPECT_EQ(copies.Backups, 0);
    EXPECT_EQ(copies.Total, 3);
    EXPECT_EQ(copies.Succeeded, 1);
    EXPECT_EQ(copies.Cancelled, 1);
    // Must stop the test when it fails, because the lines below read the first element.
    ASSERT_EQ(copies.Failures.size(), 1u) << "a cancelled file is no failure";
    EXPECT_EQ(copies.Failures[0].Id, "f2");
    EXPECT_EQ(copies.Failures[0].Name, "Quarterly report Q3.pdf");
    // The result for f2 carries no error text, so this is the wording put in its place.
    EXPECT_EQ(copies.Failures[0].Error, "Cleaning failed");

    // The rows are left empty on purpose: successes are counted without being looked up in the
    // queue.
    const auto kept = SummariseBatch(inPlace(), {succeeded("f1", "/d/a.bak.jpg"), succeeded("f2", "/d/b.bak.jpg")}, {});
    EXPECT_EQ(kept.CopiesFolder, "") << "a clean in place writes no copies";
    EXPECT_EQ(kept.Backups, 2);

    // The first row of an identifier names it.
    const auto named =
        SummariseBatch(inPlace(), {failed("f1", "e")}, {row("f1", "first.jpg"), row("f1", "second.jpg")});
    ASSERT_EQ(named.Failures.size(), 1u);
    EXPECT_EQ(named.Failures[0].Name, "first.jpg");
    EXPECT_EQ(named.Failures[0].Error, "e");
}

}  // namespace
}  // namespace nimbrel::app

namespace nimbrel::app {
namespace {

// Only exactly 1 takes the singular, so -1 reads "-1 files". The smallest 64-bit value is included
// because its magnitude, 9,223,372,036,854,775,808, does not fit in int64_t: code that simply
// negated the number would overflow.
TEST(Counted, NumbersAndNouns) {
    const struct {
        int64_t number;
        std::string text;
    } cases[] = {{0, "0 files"},
                 {1, "1 file"},
                 {2, "2 files"},
                 {999, "999 files"},
                 {1000, "1,000 files"},
                 {100000, "100,000 files"},
                 {1234567, "1,234,567 files"},
                 {-1, "-1 files"},
                 {INT64_MIN, "-9,223,372,036,854,775,808 files"}};
    for (const auto& c : cases) EXPECT_EQ(Counted(c.number, "file", "files"), c.text);
}

}  // namespace
}  // namespace nimbrel::app
