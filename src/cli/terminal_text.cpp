#include "cli/terminal_text.hpp"

#include <cstdio>

#include "base/utf8.hpp"

namespace nimbrel::cli {

namespace {

void appendEscape(std::string& out, const char* format, unsigned value) {
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, format, value);
    out += escaped;
}

}  // namespace

std::string OneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const size_t start = pos;
        const char32_t c = utf8::Decode(text, pos);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            appendEscape(out, "\\x%02x", static_cast<unsigned>(c));
        } else if ((c >= 0x80 && c <= 0x9f) || utf8::IsHiddenFormat(c)) {
            // U+009B starts an escape sequence in terminals that honour C1
            // controls; U+202E and its kin make a name read as another.
            appendEscape(out, "\\u%04x", static_cast<unsigned>(c));
        } else if (c == utf8::kReplacement && pos - start == 1) {
            // A stray byte: a terminal in a single-byte encoding may read 0x9b as a control.
            appendEscape(out, "\\x%02x", static_cast<unsigned char>(text[start]));
        } else {
            out.append(text.substr(start, pos - start));
        }
    }
    return out;
}

std::string EscapedLines(std::string_view text, std::string_view indent) {
    std::string out;
    for (;;) {
        const size_t end = text.find('\n');
        out += OneLine(text.substr(0, end));
        if (end == std::string_view::npos) return out;
        out += '\n';
        out += indent;
        text.remove_prefix(end + 1);
    }
}

}  // namespace nimbrel::cli
