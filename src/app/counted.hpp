#pragma once
// Counts as people read them: "1 file", "3 files", "1,000 files".
#include <cstdint>
#include <string>
#include <string_view>

namespace nimbrel::app {

// "1,234,567": thousands set apart by commas, as the window's English reads.
std::string GroupedNumber(int64_t number);

// The number and the noun in the form that agrees with it: `one` for 1, `many` otherwise.
std::string Counted(int64_t number, std::string_view one, std::string_view many);

}  // namespace nimbrel::app
