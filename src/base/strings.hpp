#pragma once
#include <string>
#include <string_view>

namespace nimbrel {

// Unicode White_Space (space, tab, line feed, vertical tab, form feed, carriage
// return, U+0085, U+00A0 and the other space characters).
bool IsUnicodeSpace(char32_t c);
// `text` without leading and trailing Unicode white space.
std::string TrimSpace(std::string_view text);

}  // namespace nimbrel
