#pragma once
// Aligned text columns for the terminal.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::cli {

using Row = std::vector<std::string>;

// Characters as a terminal counts them: one per code point.
size_t DisplayWidth(std::string_view text);

// The widest cell of each column.
std::vector<size_t> ColumnWidths(const std::vector<Row>& rows);

// One row: cells padded to the widths and two spaces apart; the last cell is
// not padded, so no line ends in spaces. Ends with a line feed.
std::string FormatRow(const Row& cells, const std::vector<size_t>& widths, std::string_view indent = "");

// Every row, aligned on each other.
std::string FormatTable(const std::vector<Row>& rows, std::string_view indent = "");

}  // namespace nimbrel::cli
