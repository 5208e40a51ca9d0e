/*
 * Exports the queue as a CSV report and as a JSON privacy report, and checks both what is written
 * and what is left on disk when an export fails. The fake shell's saveAnswer stands for the user's
 * choice in the save dialog, so a test sets it before it exports. The temporary folder holds
 * nothing but export targets, which lets a count of its entries reveal a stray file.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/app.hpp"
#include "app/fake_shell.hpp"
#include "report/csv_report.hpp"
#include "support/limits.hpp"
#include "support/test_support.hpp"

namespace nimbrel::app {
namespace {

using namespace nimbrel::testing;

class Export : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("NIMBREL_EXIFTOOL_PATH");
        page.Startup(Context::Background());
        // Queued in an order that is not sorted by name, so a report in queue order would be told
        // apart from a sorted one. A failed assertion here keeps the test body from running.
        ASSERT_TRUE(app.AddPaths({Fixture("photo.jpg"), Fixture("notes.txt"), Fixture("doc.docx")}).ok());
    }
    // Counts hidden names too, so a leftover temporary file shows up whatever it is called.
    size_t entries() { return std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()); }
    TempDir dir;
    FakeShell shell;
    App app;
    Page page{app, shell};
};

TEST_F(Export, DialogOptionsAndCancel) {
    // No answer is set yet, which stands for a cancelled dialog: the export succeeds with an empty
    // path.
    EXPECT_EQ(page.ExportMetadataCsv().value(), "");
    EXPECT_EQ(page.ExportPrivacyReportJson().value(), "");
    EXPECT_EQ(shell.dialogCalls, (std::vector<std::string>{
                                     "save:Export metadata report|nimbrel-report.csv|CSV (*.csv)|*.csv",
                                     "save:Export privacy report|nimbrel-privacy-report.json|JSON (*.json)|*.json"}));
    shell.saveAnswer = MakeError("dialog broke");
    EXPECT_EQ(page.ExportMetadataCsv().message(), "dialog broke");
    EXPECT_EQ(entries(), 0u) << "a cancelled or failed dialog creates nothing";
}

TEST_F(Export, WritesTheSortedQueueAndReplacesAnExistingFileWhole) {
    const std::string csv = dir / "report.csv";
    // Old content this long would show behind the end of a shorter report if the file were
    // overwritten in place without being cut.
    WriteFile(csv, std::string(100000, 'o'));
    shell.saveAnswer = csv;
    EXPECT_EQ(page.ExportMetadataCsv().value(), csv);
    std::string expected;
    ASSERT_TRUE(report::WriteMetadataCsv(app.SortedFiles(), [&](std::string_view b) {
        expected.append(b);
        return Status{};
    }));
    EXPECT_EQ(ReadFile(csv), expected);
    const std::string header = "File,Status,Group,Tag,Category,Sensitive,Value,Inspection error,Cleaning error\n";
    // The first field of the first row starts right after the header, so this slice is that row's
    // path.
    EXPECT_EQ(ReadFile(csv).substr(header.size(), Fixture("doc.docx").size()), Fixture("doc.docx"))
        << "sorted by name: doc.docx first";

    const std::string report = dir / "privacy.json";
    shell.saveAnswer = report;
    EXPECT_EQ(page.ExportPrivacyReportJson().value(), report);
    const auto doc = nlohmann::json::parse(ReadFile(report));
    EXPECT_EQ(doc["fileCount"], 3);
    EXPECT_EQ(doc["files"][0]["path"], Fixture("doc.docx"));
    EXPECT_EQ(doc["files"][2]["path"], Fixture("photo.jpg")) << "n < p by name";
    EXPECT_EQ(entries(), 2u);
}

TEST_F(Export, FailedExportLeavesTheExistingFileAndNoTemporary) {
    const std::string csv = dir / "report.csv";
    WriteFile(csv, "precious old report\n");
    shell.saveAnswer = csv;
    {
        // The limit covers both exports, which aim at the same existing file, and ends with the
        // block so that the next failure comes from the missing folder alone.
        FileSizeLimit limit(512);  // the disk fills part-way through the report
        EXPECT_FALSE(page.ExportMetadataCsv().ok());
        EXPECT_FALSE(page.ExportPrivacyReportJson().ok());
    }
    EXPECT_EQ(ReadFile(csv), "precious old report\n");
    EXPECT_EQ(entries(), 1u);

    shell.saveAnswer = dir / "no-such-folder/report.csv";
    // The message names the path the user chose, and the missing folder is not created for it.
    EXPECT_EQ(page.ExportMetadataCsv().message(),
              "open " + (dir / "no-such-folder/report.csv") + ": No such file or directory");
}

}  // namespace
}  // namespace nimbrel::app
