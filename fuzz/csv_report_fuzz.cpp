// The metadata report over records whose every text comes from the input: a
// strict RFC 4180 reader must get each field back, with a leading apostrophe
// where a spreadsheet would have run a formula.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "report/csv_report.hpp"

namespace {

using Row = std::vector<std::string>;

// Rows as a strict RFC 4180 reader sees them; aborts on anything malformed.
std::vector<Row> readCsv(std::string_view text) {
    std::vector<Row> rows;
    Row row;
    std::string field;
    size_t i = 0;
    for (;;) {
        // The first character decides how the field is read. Inside quotes, commas and line feeds
        // are plain data and a doubled quote stands for one, so "a""b" in quotes yields a"b.
        if (i < text.size() && text[i] == '"') {
            for (++i;; ++i) {
                if (i >= text.size()) std::abort();  // unterminated quotes
                if (text[i] != '"') {
                    field += text[i];
                } else if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '\n') {
                if (text[i] == '"' || text[i] == '\r') std::abort();  // must have been quoted
                field += text[i++];
            }
        }
        row.push_back(std::move(field));
        // A moved-from string has an unspecified value, so it is cleared before the next field is
        // appended to it.
        field.clear();
        if (i >= text.size()) std::abort();  // every row ends with a line feed
        // After a comma another field must follow, even an empty one: a row of "a," and a line
        // feed gives two fields, "a" and "".
        if (text[i++] == ',') continue;
        rows.push_back(std::move(row));
        row.clear();
        if (i == text.size()) return rows;
    }
}

// Accepts an optional minus, digits, and optionally a point with more digits. For "-12.5", i
// starts at 1, stops at the point at 3, and runs from 4 to the end at 5. "-", "5.", ".5", "+1" and
// "1e3" are all refused.
bool plainNumber(std::string_view s) {
    size_t i = s.empty() || s[0] != '-' ? 0 : 1;
    const size_t intStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == intStart) return false;
    if (i == s.size()) return true;
    if (s[i++] != '.') return false;
    const size_t fracStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > fracStart && i == s.size();
}

// The text the report should hold for a field. Only the first character matters, so "a=1" stays as
// it is, while "=1" and "-3+1" gain an apostrophe. "-3.5" starts with a listed character too but
// is a plain number, so it stays.
std::string asText(const std::string& field) {
    if (field.empty() || std::string_view("=+-@\t\r").find(field[0]) == std::string_view::npos) return field;
    return plainNumber(field) ? field : "'" + field;
}

}  // namespace

// Builds the records and the rows expected from them side by side, then writes the report, reads
// it back and compares cell by cell. Any difference aborts, which libFuzzer records as a crash.
// With no files, the header row alone is expected.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace nimbrel;
    FuzzedDataProvider in(data, size);
    std::vector<model::FileEntryPtr> files;
    std::vector<Row> expected = {
        {"File", "Status", "Group", "Tag", "Category", "Sensitive", "Value", "Inspection error", "Cleaning error"}};
    const int fileCount = in.ConsumeIntegralInRange(0, 4);
    for (int f = 0; f < fileCount; ++f) {
        model::FileEntry file;
        file.Path = in.ConsumeRandomLengthString(64);
        file.Status = in.ConsumeRandomLengthString(16);
        file.Error = in.ConsumeRandomLengthString(64);
        file.CleanError = in.ConsumeRandomLengthString(64);
        const int tags = in.ConsumeIntegralInRange(0, 6);
        // The list must exist before tags are pushed to it. With no tags, the input chooses
        // between an absent list and an empty one, and both must give the same single row.
        if (tags > 0 || in.ConsumeBool()) file.Metadata.emplace();
        for (int t = 0; t < tags; ++t) {
            model::MetadataEntry e;
            e.Group = in.ConsumeRandomLengthString(16);
            e.Tag = in.ConsumeRandomLengthString(16);
            e.Category = in.ConsumeRandomLengthString(16);
            e.Sensitive = in.ConsumeBool();
            // Values are the longest texts; let one outgrow the writer's buffer now and then.
            e.Value = in.ConsumeRandomLengthString(in.ConsumeBool() ? 256 : 6000);
            // The expected row copies the fields first, because the entry is moved into the file
            // just below.
            expected.push_back({file.Path, file.Status, e.Group, e.Tag, e.Category, e.Sensitive ? "true" : "false",
                                e.Value, file.Error, file.CleanError});
            file.Metadata->push_back(std::move(e));
        }
        // A file without tags still gets one row, with the five tag columns blank, so its status
        // and errors aren't lost.
        if (tags == 0) expected.push_back({file.Path, file.Status, "", "", "", "", "", file.Error, file.CleanError});
        files.push_back(std::make_shared<const model::FileEntry>(std::move(file)));
    }

    std::string text;
    // The report arrives in pieces, which are joined here before parsing. This callback always
    // reports success, so a failed status can only come from the writer itself.
    const Status st = report::WriteMetadataCsv(files, [&](std::string_view bytes) -> Status {
        text.append(bytes);
        return {};
    });
    if (!st) std::abort();
    const auto rows = readCsv(text);
    // Row and cell counts are compared before the contents, so the indexing below stays within
    // both tables.
    if (rows.size() != expected.size()) std::abort();
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].size() != expected[r].size()) std::abort();
        for (size_t c = 0; c < rows[r].size(); ++c)
            if (rows[r][c] != asText(expected[r][c])) std::abort();
    }
    return 0;
}
