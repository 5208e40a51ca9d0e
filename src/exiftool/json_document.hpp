#pragma once
// Reads ExifTool's JSON text into a document without giving up on numbers that
// do not fit a double: ExifTool prints any value that looks like a number bare,
// so a tag holding "1e999" arrives as a number that no double can hold.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace nimbrel::exiftool::detail {

// ExifTool nests a few levels at most; far deeper input is refused rather than
// walked by the recursive value printers.
inline constexpr size_t kMaxJsonDepth = 256;

// `text` must be valid UTF-8. A number out of a double's range (overflow, or a
// non-zero number that would read as zero) is kept as the text it was printed
// as, in a binary value: JSON text never yields one, so it cannot be confused
// with a string. The error message is the JSON reader's own.
Result<nlohmann::json> ReadDocument(std::string_view text);

bool IsNumberText(const nlohmann::json& value);
// The characters of a number kept as text; empty for any other value.
std::string NumberText(const nlohmann::json& value);

}  // namespace nimbrel::exiftool::detail
