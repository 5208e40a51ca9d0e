/*
 * Converts between UTF-8 bytes and code points, and builds repair and lower-casing on that pair.
 * Decode alone judges validity: on a fault it advances exactly one byte, so the loops here always
 * move on and try again at the next byte. It reads its first byte unchecked, so `pos` must lie
 * inside the text.
 */
#include "base/utf8.hpp"

#include <glib.h>

namespace nimbrel::utf8 {

char32_t Decode(std::string_view s, size_t& pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    size_t len;
    char32_t c;
    char32_t min;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII; lead bytes
    // above 0xF4 would pass U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    if (pos + len > s.size()) {
        ++pos;
        return kReplacement;
    }
    // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
    for (size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // `min` rejects overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates are not
    // characters in UTF-8 either.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += len;
    return c;
}

// `c` is not checked here, so the caller must pass a valid code point to get valid UTF-8.
void Append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Repair(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = pos;
        const char32_t c = Decode(text, pos);
        // A genuine U+FFFD takes three bytes, so a step of one byte marks a fault. Each such byte
        // grows to three in the result.
        if (c == kReplacement && pos - start == 1 && static_cast<unsigned char>(text[start]) >= 0x80)
            Append(out, kReplacement);
        else
            out.append(text.substr(start, pos - start));
    }
    return out;
}

std::string ToLower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = Decode(text, pos);
        // The result can differ in length from `text`, and invalid bytes come out as U+FFFD, since
        // what is written is the decoded character.
        Append(out, c < 0x80 ? static_cast<char32_t>(g_ascii_tolower(static_cast<char>(c)))
                             : static_cast<char32_t>(g_unichar_tolower(c)));
    }
    return out;
}

bool IsHiddenFormat(char32_t c) {
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace nimbrel::utf8
