/*
 * Tells white space by code point and trims text one decoded character at a time, so a multi-byte
 * space is cut whole.
 */
#include "base/strings.hpp"

#include "base/utf8.hpp"

namespace nimbrel {

bool IsUnicodeSpace(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string TrimSpace(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t next = begin;
        if (!IsUnicodeSpace(utf8::Decode(text, next))) break;
        begin = next;
    }
    size_t end = begin;
    // Scans forward, moving `end` past each non-space, so inner spaces stay: " a b " gives begin
    // 1, end 4. Text of spaces alone gives an empty result.
    for (size_t pos = begin; pos < text.size();) {
        if (!IsUnicodeSpace(utf8::Decode(text, pos))) end = pos;
    }
    return std::string(text.substr(begin, end - begin));
}

}  // namespace nimbrel
