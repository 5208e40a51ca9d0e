/*
 * Lays out rows in two passes: the first finds each column's widest cell, the second pads cells to
 * it. Widths count decoded characters, not bytes, so multi-byte text is not padded short.
 */
#include "cli/table.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace nimbrel::cli {

size_t DisplayWidth(std::string_view text) {
    size_t width = 0;
    for (size_t pos = 0; pos < text.size(); ++width) utf8::Decode(text, pos);
    return width;
}

std::vector<size_t> ColumnWidths(const std::vector<Row>& rows) {
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length; the longest so far sets the number of columns.
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(row[i]));
    }
    return widths;
}

std::string FormatRow(const Row& cells, const std::vector<size_t>& widths, std::string_view indent) {
    std::string line(indent);
    for (size_t i = 0; i < cells.size(); ++i) {
        line += cells[i];
        if (i + 1 == cells.size()) break;
        const size_t width = i < widths.size() ? widths[i] : 0;
        const size_t used = DisplayWidth(cells[i]);
        // The test keeps the unsigned subtraction from wrapping when a cell exceeds its width. At
        // width 5, "ab" gets 3 spaces here, then the gap of 2.
        line.append(width > used ? width - used : 0, ' ');
        line += "  ";
    }
    line += '\n';
    return line;
}

std::string FormatTable(const std::vector<Row>& rows, std::string_view indent) {
    const auto widths = ColumnWidths(rows);
    std::string out;
    for (const auto& row : rows) out += FormatRow(row, widths, indent);
    return out;
}

}  // namespace nimbrel::cli
