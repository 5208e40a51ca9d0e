#pragma once
// Text from files (names, tag values, ExifTool's messages) as it may reach a
// terminal: a control character in it could move the cursor, clear the screen
// or fake a line of output, so it is shown as an escape instead.
#include <string>
#include <string_view>

namespace nimbrel::cli {

// The text on one line: control characters written as escapes (\n, \t, \r,
// \xHH for the other C0 controls, DEL and bytes that are not UTF-8, \u00HH
// for the C1 controls), so a value never breaks a line or a table; so are
// the invisible and direction-changing format characters (\u202e), so a
// name never reads as another.
std::string OneLine(std::string_view text);

// A text of several lines (ExifTool's messages, help): each line as OneLine
// writes it; every line feed is kept and followed by `indent`.
std::string EscapedLines(std::string_view text, std::string_view indent = "");

}  // namespace nimbrel::cli
