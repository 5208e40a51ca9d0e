#pragma once
// ExifTool's failure on a file said in one plain sentence, ExifTool's own
// words after it: "The file is damaged (ExifTool: Not a valid JPG)."
#include <cstdint>
#include <string>
#include <string_view>

namespace nimbrel::exiftool {

// What ExifTool printed about a failed run (its standard error, one warning
// or error a line, or the Error of its JSON) boiled down to the reason: the
// first "Error:" line, else the first line left once the warnings about tags
// the file does not hold are dropped (ExifTool warns of every tag named that
// the format cannot hold, which reads as if that data stayed). Without the
// "Error: " word and the " - FILE" ExifTool ends with. Empty when nothing is left.
std::string ExifToolWords(std::string_view printed);

// The plain sentence for a failed run on a file: what the reason means, then
// ExifTool's words in brackets; with no words, how the run ended
// (`exitCode`, -1 for no exit code).
std::string PlainMessage(std::string_view printed, int64_t exitCode);

}  // namespace nimbrel::exiftool
