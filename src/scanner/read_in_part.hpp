#pragma once
// Which of ExifTool's warnings say that it read a file only in part.
#include <string>
#include <vector>

namespace nimbrel::scanner {

// How a record's ReadWarning begins; ExifTool's own warning follows.
inline constexpr const char* kReadInPart = "ExifTool could not read all of this file: ";

namespace detail {
// The first of `warnings` (in ExifTool's order) after which part of the file
// went unread, or an empty text when none is such a warning.
std::string PartialReadWarning(const std::vector<std::string>& warnings);
}  // namespace detail

}  // namespace nimbrel::scanner
