#pragma once
// Small UTF-8 helpers: invalid bytes become U+FFFD one byte at a time.
#include <string>
#include <string_view>

namespace nimbrel::utf8 {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the character at `pos` and advances `pos`; an invalid byte yields
// U+FFFD and advances by one.
char32_t Decode(std::string_view text, size_t& pos);
void Append(std::string& out, char32_t c);
// `text` with every invalid byte replaced by U+FFFD.
std::string Repair(std::string_view text);
// Unicode simple lower-case mapping, character by character.
std::string ToLower(std::string_view text);
// The format characters that change how text around them reads while
// showing nothing themselves: zero-width space, joiners and marks
// (U+200B-U+200F), direction embeddings and overrides (U+202A-U+202E) and
// isolates (U+2066-U+2069).
bool IsHiddenFormat(char32_t c);

}  // namespace nimbrel::utf8
