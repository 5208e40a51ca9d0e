// Files ExifTool reads only in part: they are flagged as possibly holding
// personal data, in the record and in both reports, and ordinary files are not.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/atomic_file.hpp"
#include "exiftool/pool.hpp"
#include "model/json_records.hpp"
#include "report/csv_report.hpp"
#include "report/privacy_report.hpp"
#include "scanner/scan.hpp"
#include "support/test_support.hpp"

namespace nimbrel::scanner {
namespace {

using namespace nimbrel::testing;
using nlohmann::json;

// Splits text at newlines. A final newline adds no empty last element, while an empty line in the
// middle is kept: "a\n\nb\n" gives "a", "" and "b". Without a final newline find returns npos, so
// the substr count runs past the end and takes the rest, and start jumps to text.size() to end the
// loop.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

// Writes the chosen report through the real atomic writer and reads it back from disk. A failed
// write is recorded but does not stop the test, so the checks that follow run on whatever ReadFile
// returns.
std::string reportText(const std::string& path, const std::vector<model::FileEntryPtr>& files, bool csv) {
    const Status st = WriteFileAtomically(path, 0666, [&](const ByteSink& sink) {
        return csv ? report::WriteMetadataCsv(files, sink) : report::WritePrivacyReportJson(files, sink);
    });
    EXPECT_TRUE(st) << st.message();
    return ReadFile(path);
}

TEST(ReadInPart, DamagedFilesAreSensitiveWithExifToolsWarningAndOrdinaryOnesAreNot) {
    struct Case {
        // An empty readWarning marks a file that was read whole; the checks below turn every "has
        // a warning" expectation on that.
        std::string fixture, status, readWarning;
        // Number of metadata entries in the record, which also sets how many CSV rows the file
        // must have.
        size_t entries;
    } cases[] = {
        {"truncated.jpg", "sensitive_metadata_found", "ExifTool could not read all of this file: JPEG format error", 0},
        // "Alice Secret" is in its bytes, cut off before ExifTool could read it.
        {"cut-artist.jpg", "sensitive_metadata_found", "ExifTool could not read all of this file: JPEG format error",
         0},
        {"broken-xref.pdf", "sensitive_metadata_found", "ExifTool could not read all of this file: Invalid xref table",
         2},
        {"locked.pdf", "sensitive_metadata_found",
         "ExifTool could not read all of this file: Document is password protected (use Password option)", 4},
        // The password warning comes second, after a minor one.
        {"padded-locked.pdf", "sensitive_metadata_found",
         "ExifTool could not read all of this file: Document is password protected (use Password option)", 4},
        // A minor warning: everything was read.
        {"late-text.png", "metadata_found", "", 10},
        {"other-only.png", "metadata_found", "", 9},
        // Encrypted with an empty user password, so read whole.
        {"encrypted.pdf", "sensitive_metadata_found", "", 26},
    };
    // Declared outside the engine loop, so the second engine's reports are written to the same two
    // paths as the first one's.
    TempDir dir;
    exiftool::Runner pooled{ExifToolPath()};
    // The pool is held by a shared pointer, so the runner copied into the second engine uses this
    // same pool, and its process count can be read from here at the end.
    pooled.Processes = std::make_shared<exiftool::Pool>(ExifToolPath(), 1);
    // The same table runs through a runner without a pool and through the pooled one, because both
    // ways of running ExifTool must give the same warnings.
    const Engine engines[] = {Engine{exiftool::Runner{ExifToolPath()}}, Engine{pooled}};
    for (const auto& engine : engines) {
        std::vector<model::FileEntryPtr> files;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.fixture);
            const auto entry = engine.Scan(Context::Background(), "f1", Fixture(c.fixture));
            EXPECT_EQ(entry.Status, c.status) << entry.Error;
            EXPECT_EQ(entry.Error, "");
            EXPECT_EQ(entry.ReadWarning, c.readWarning);
            EXPECT_EQ(entry.ReadOnlyInPart(), !c.readWarning.empty());
            EXPECT_EQ(entry.MetadataCount(), static_cast<int64_t>(c.entries));
            // The status says sensitive although no category was found: for these files the
            // warning alone raises it. locked.pdf shows it with 4 entries, none of them in a
            // sensitive category.
            if (!c.readWarning.empty()) {
                EXPECT_FALSE(entry.Sensitive.has_value()) << "no tag of theirs is sensitive";
            }
            const json record = json::parse(model::ToJson(entry));
            // The key must be left out of the JSON record when there is no warning, not written as
            // an empty string.
            EXPECT_EQ(record.contains("readWarning"), !c.readWarning.empty());
            if (!c.readWarning.empty()) {
                EXPECT_EQ(record["readWarning"], c.readWarning);
            }
            // Files are collected in table order; the JSON report check below pairs files and
            // cases by index.
            files.push_back(std::make_shared<const model::FileEntry>(entry));
        }

        // The CSV report puts the warning in the inspection error column of each of the file's rows.
        const auto csv = lines(reportText(dir / "report.csv", files, true));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.fixture);
            const std::string start = Fixture(c.fixture) + "," + c.status + ",";
            // The warning is the last column but one, and the last column is empty. For a file
            // read whole this becomes ",,", so both columns must be empty.
            const std::string end = "," + c.readWarning + ",";
            size_t rows = 0;
            for (const auto& line : csv) {
                // Path and status are matched together, so a row with the wrong status is not
                // counted and the row count below fails.
                if (line.rfind(start, 0) != 0) continue;
                ++rows;
                // The min keeps substr from throwing when a line is shorter than the expected
                // ending. With a line of 10 characters and an ending of 12 it compares the whole
                // line, which then fails as a plain mismatch.
                EXPECT_EQ(line.substr(line.size() - std::min(line.size(), end.size())), end) << line;
            }
            // A file without entries still gets one row, so that its status and warning are not
            // lost: 0 entries give 1 row, 4 entries give 4.
            EXPECT_EQ(rows, std::max<size_t>(c.entries, 1));
        }
        // Index 0 is skipped as the line before the first file's row. With no entry to show, the
        // five columns between status and warning stay empty.
        EXPECT_EQ(csv[1], Fixture("truncated.jpg") +
                              ",sensitive_metadata_found,,,,,,ExifTool could not read all of this file: JPEG format "
                              "error,");

        // The JSON report gives it beside the status, and only where there is one.
        const json privacy = json::parse(reportText(dir / "report.json", files, false));
        // Fatal, because indexing a const JSON array past its end is undefined.
        ASSERT_EQ(privacy["files"].size(), std::size(cases));
        for (size_t i = 0; i < std::size(cases); ++i) {
            const auto& c = cases[i];
            const auto& file = privacy["files"][i];
            SCOPED_TRACE(c.fixture);
            EXPECT_EQ(file["path"], Fixture(c.fixture));
            EXPECT_EQ(file["status"], c.status);
            EXPECT_EQ(file.contains("readWarning"), !c.readWarning.empty());
            if (!c.readWarning.empty()) {
                EXPECT_EQ(file["readWarning"], c.readWarning);
            }
        }
    }
    // One process answered for all eight files, so a damaged or locked file does not make the pool
    // start another.
    EXPECT_EQ(pooled.Processes->Started(), 1);
}

}  // namespace
}  // namespace nimbrel::scanner
