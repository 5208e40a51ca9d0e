#include <gtest/gtest.h>

#include "app/finish_text.hpp"

namespace nimbrel::app {
namespace {

model::FileEntryPtr row(const std::string& id, const std::string& name) {
    auto entry = std::make_shared<model::FileEntry>();
    entry->Id = id;
    entry->Name = name;
    return entry;
}

model::CleanFileResult succeeded(const std::string& id, const std::string& backup = "") {
    return {.FileId = id, .Success = true, .OutputPath = "/d/" + id, .BackupPath = backup};
}

model::CleanFileResult failed(const std::string& id, const std::string& error = "", const std::string& backup = "") {
    return {.FileId = id, .Success = false, .Error = error, .BackupPath = backup};
}

model::CleanRequest toCopies(const std::string& folder) { return {.OutputFolder = folder}; }

model::CleanRequest inPlace() { return {.OutputFolder = "/unused", .ReplaceOriginal = true}; }

// The queue after the batch: a failure is named from its row.
const std::vector<model::FileEntryPtr> kRows = {row("f1", "IMG_2041.jpg"), row("f2", "Quarterly report Q3.pdf"),
                                                row("f3", "scan-0007.png")};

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
         "Cleaning finished: 3/3 file(s) succeeded. Cleaned copies are in /home/u/clean. Inspector and reports show "
         "the cleaned files."},
        {"a success, then two failures named and joined in order",
         toCopies("/o"),
         {succeeded("f1"), failed("f2", "cancelled"), failed("f3", "exiftool exited with code 1")},
         {},
         "Cleaning finished: 1/3 file(s) succeeded. Cleaned copies are in /o. Quarterly report Q3.pdf: cancelled | "
         "scan-0007.png: exiftool exited with code 1"},
        {"a success between two failures, joined in order",
         inPlace(),
         {failed("f1", "cancelled"), succeeded("f2"), failed("f3", "Error: Not a valid PNG (looks more like a JPEG)")},
         {},
         "Cleaning finished: 1/3 file(s) succeeded. IMG_2041.jpg: cancelled | scan-0007.png: Error: Not a valid PNG "
         "(looks more like a JPEG)"},
        {"failures without error text, the first for a file no longer queued",
         toCopies("/o"),
         {failed("f9"), failed("f1")},
         {},
         "Cleaning finished: 0/2 file(s) succeeded. f9: Cleaning failed | IMG_2041.jpg: Cleaning failed"},
        {"no success: no folder received copies",
         toCopies("/o"),
         {failed("f3")},
         {},
         "Cleaning finished: 0/1 file(s) succeeded. scan-0007.png: Cleaning failed"},
        {"a failure for a file no longer queued",
         inPlace(),
         {failed("f42", "cancelled")},
         {},
         "Cleaning finished: 0/1 file(s) succeeded. f42: cancelled"},
        {"files cleaned in place: their backups named after the count",
         inPlace(),
         {succeeded("f1", "/d/IMG_2041.bak.jpg"), succeeded("f3", "/d/scan-0007.bak(2).png")},
         {},
         "Cleaning finished: 2/2 file(s) succeeded. 2 backups with the original metadata are beside the files, named "
         "NAME.bak.EXT. Inspector and reports show the cleaned files."},
        {"one backup kept: a success without one and a failure's are not counted",
         inPlace(),
         {succeeded("f1", "/d/IMG_2041.bak.jpg"), succeeded("f2"), failed("f3", "cancelled", "/d/scan-0007.bak.png")},
         {},
         "Cleaning finished: 2/3 file(s) succeeded. 1 backup with the original metadata is beside the file, named "
         "NAME.bak.EXT. scan-0007.png: cancelled"},
        {"an empty batch",
         toCopies("/o"),
         {},
         {},
         "Cleaning finished: 0/0 file(s) succeeded. Inspector and reports show the cleaned files."},
        {"the notices end the line, each after a space; an empty one adds nothing",
         toCopies("/o"),
         {succeeded("f1"), failed("f2", "cancelled")},
         {"Removed /o/.nbw-k1LLed, left by a clean that was interrupted.", "",
          "Removed /o/.nbb-Ab12Cd.tmp, left by a clean that was interrupted."},
         "Cleaning finished: 1/2 file(s) succeeded. Cleaned copies are in /o. Quarterly report Q3.pdf: cancelled "
         "Removed /o/.nbw-k1LLed, left by a clean that was interrupted. Removed /o/.nbb-Ab12Cd.tmp, left by a clean "
         "that was interrupted."},
        {"names and messages as they are: the window escapes nothing",
         inPlace(),
         {failed("f1", "line one\nline two")},
         {},
         "Cleaning finished: 0/1 file(s) succeeded. IMG_2041.jpg: line one\nline two"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FinishText(SummariseBatch(c.request, c.results, kRows), c.notices), c.text) << c.what;
}

TEST(FinishText, SummaryCountsWhatThePageOffers) {
    const auto copies = SummariseBatch(toCopies("/o"), {succeeded("f1"), failed("f2")}, kRows);
    EXPECT_EQ(copies.CopiesFolder, "/o");
    EXPECT_EQ(copies.Backups, 0);
    EXPECT_EQ(copies.Total, 2);
    EXPECT_EQ(copies.Succeeded, 1);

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
