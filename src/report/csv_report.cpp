#include "report/csv_report.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "base/strings.hpp"
#include "base/utf8.hpp"

namespace nimbrel::report {

namespace {

constexpr size_t kBufferSize = 4096;

// Collects bytes into whole blocks before handing them to the sink. The first
// error sticks: nothing more reaches the sink after it.
class BufferedSink {
public:
    explicit BufferedSink(const ByteSink& out) : out_(out) {}

    Status Write(std::string_view bytes) {
        while (status_ && !bytes.empty()) {
            const size_t n = std::min(bytes.size(), buffer_.size() - used_);
            std::copy_n(bytes.data(), n, buffer_.data() + used_);
            used_ += n;
            bytes.remove_prefix(n);
            if (used_ == buffer_.size()) drain();
        }
        return status_;
    }

    Status Flush() {
        drain();
        return status_;
    }

private:
    void drain() {
        if (status_ && used_ > 0) {
            status_ = out_(std::string_view(buffer_.data(), used_));
            used_ = 0;
        }
    }

    const ByteSink& out_;
    std::array<char, kBufferSize> buffer_{};
    size_t used_ = 0;
    Status status_;
};

constexpr std::array<std::string_view, 9> kHeader = {
    "File", "Status", "Group", "Tag", "Category", "Sensitive", "Value", "Inspection error", "Cleaning error"};

bool needsQuotes(std::string_view field) {
    if (field.empty()) return false;
    // A lone "\." ends the data in PostgreSQL's COPY; quoted it stays a value.
    if (field == "\\.") return true;
    if (field.find_first_of(",\"\r\n") != std::string_view::npos) return true;
    // Readers that trim unquoted fields would lose leading white space.
    size_t pos = 0;
    return IsUnicodeSpace(utf8::Decode(field, pos));
}

// -?[0-9]+(\.[0-9]+)?
bool isPlainNumber(std::string_view field) {
    auto digits = [&field] {
        size_t n = 0;
        while (n < field.size() && field[n] >= '0' && field[n] <= '9') ++n;
        field.remove_prefix(n);
        return n > 0;
    };
    if (!field.empty() && field.front() == '-') field.remove_prefix(1);
    if (!digits()) return false;
    if (field.empty()) return true;
    if (field.front() != '.') return false;
    field.remove_prefix(1);
    return digits() && field.empty();
}

// Spreadsheets run a cell that starts with one of these as a formula (a tab
// or carriage return is skipped before the formula is looked for). The
// apostrophe makes the cell text; a negative number stays a number.
bool looksLikeFormula(std::string_view field) {
    constexpr std::string_view kFormulaStarts = "=+-@\t\r";
    return !field.empty() && kFormulaStarts.find(field.front()) != std::string_view::npos && !isPlainNumber(field);
}

Status writeField(BufferedSink& out, std::string_view field) {
    // Prefixed first, then quoted as any other field would be.
    std::string prefixed;
    if (looksLikeFormula(field)) {
        prefixed.reserve(field.size() + 1);
        prefixed.append(1, '\'').append(field);
        field = prefixed;
    }
    if (!needsQuotes(field)) return out.Write(field);
    if (Status st = out.Write("\""); !st) return st;
    while (!field.empty()) {
        const size_t quote = field.find('"');
        // Up to and including the quote, then the quote once more.
        const size_t n = quote == std::string_view::npos ? field.size() : quote + 1;
        if (Status st = out.Write(field.substr(0, n)); !st) return st;
        if (quote != std::string_view::npos)
            if (Status st = out.Write("\""); !st) return st;
        field.remove_prefix(n);
    }
    return out.Write("\"");
}

template <size_t N>
Status writeRecord(BufferedSink& out, const std::array<std::string_view, N>& fields) {
    for (size_t i = 0; i < N; ++i) {
        if (i > 0)
            if (Status st = out.Write(","); !st) return st;
        if (Status st = writeField(out, fields[i]); !st) return st;
    }
    return out.Write("\n");
}

std::string boolStr(bool value) { return value ? "true" : "false"; }

}  // namespace

Status WriteMetadataCsv(const std::vector<model::FileEntryPtr>& files, const ByteSink& out) {
    BufferedSink buffered(out);
    if (Status st = writeRecord(buffered, kHeader); !st) return st;

    for (const auto& file : files) {
        // A file read only in part has no error; its warning takes that column.
        const std::string& inspection = file->Error.empty() ? file->ReadWarning : file->Error;
        if (file->MetadataCount() == 0) {
            if (Status st = writeRecord<9>(
                    buffered, {file->Path, file->Status, "", "", "", "", "", inspection, file->CleanError});
                !st)
                return st;
            continue;
        }
        for (const auto& entry : *file->Metadata) {
            const std::string sensitive = boolStr(entry.Sensitive);
            if (Status st = writeRecord<9>(buffered, {file->Path, file->Status, entry.Group, entry.Tag, entry.Category,
                                                      sensitive, entry.Value, inspection, file->CleanError});
                !st)
                return st;
        }
    }
    return buffered.Flush();
}

}  // namespace nimbrel::report
