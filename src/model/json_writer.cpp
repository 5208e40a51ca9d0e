/*
 * Builds JSON text in one string as the calls come in. Every key and value first passes
 * beforeValue, which places commas and line breaks from a stack of member counts, one for each
 * open container. A key sets a flag so that the value after it gets no comma of its own. Nesting
 * is not checked: the caller must pair each Begin with its End and follow each key with one value.
 */
#include "model/json_writer.hpp"

#include <array>

#include "base/utf8.hpp"

namespace nimbrel::model {

namespace {

// Bytes that go out as they are: printable ASCII but the quote, the backslash
// and the three HTML characters. A table, since every byte is looked up.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    // Control bytes lie below this range, and bytes from 0x80 up stay false so that they reach the
    // UTF-8 decoder. 0x7F is copied as it is, which JSON allows.
    for (int byte = 0x20; byte < 0x80; ++byte) plain[byte] = true;
    for (const char c : {'"', '\\', '<', '>', '&'}) plain[static_cast<unsigned char>(c)] = false;
    return plain;
}();

bool plainByte(unsigned char byte) { return kPlain[byte]; }

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    size_t pos = 0;
    while (pos < text.size()) {
        // Most text needs no escape: it is copied a run at a time, which
        // matters for the megabytes of a large queue's records.
        const size_t run = pos;
        while (pos < text.size() && plainByte(static_cast<unsigned char>(text[pos]))) ++pos;
        if (pos > run) out.append(text.data() + run, pos - run);
        // The run may have reached the end of the text, where there is no byte left to look at.
        if (pos == text.size()) break;
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            ++pos;
            switch (byte) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    // Control bytes, and "<", ">" and "&".
                    out += "\\u00";
                    out += hex[byte >> 4];
                    out += hex[byte & 0xF];
            }
            continue;
        }
        const size_t start = pos;
        const char32_t c = utf8::Decode(text, pos);
        // Decode moves `pos` past what it read. A replacement character from a single byte stands
        // for an invalid one; a real U+FFFD takes three bytes and is copied unchanged.
        if (c == utf8::kReplacement && pos - start == 1) {
            out += "\\ufffd";
        } else if (c == 0x2028) {
            out += "\\u2028";
        } else if (c == 0x2029) {
            out += "\\u2029";
        } else {
            out.append(text.substr(start, pos - start));
        }
    }
    out += '"';
}

void JsonWriter::newline(size_t depth) {
    out_ += '\n';
    out_.append(depth * 2, ' ');
}

void JsonWriter::beforeValue() {
    // The comma and line break went out before the key, so its value follows directly.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (counts_.empty()) return;
    // The old count decides the comma: the first member sees 0 and gets none, the second sees 1.
    if (counts_.back()++ > 0) out_ += ',';
    if (indented_) newline(counts_.size());
}

void JsonWriter::open(char bracket) {
    beforeValue();
    out_ += bracket;
    counts_.push_back(0);
}

// A container must be open, since back() needs an element. An empty one closes on the same line,
// as {} or []; otherwise the bracket goes on a new line at the depth left after the pop.
void JsonWriter::close(char bracket) {
    const size_t members = counts_.back();
    counts_.pop_back();
    if (indented_ && members > 0) newline(counts_.size());
    out_ += bracket;
}

JsonWriter& JsonWriter::BeginObject() { return open('{'), *this; }
JsonWriter& JsonWriter::EndObject() { return close('}'), *this; }
JsonWriter& JsonWriter::BeginArray() { return open('['), *this; }
JsonWriter& JsonWriter::EndArray() { return close(']'), *this; }

JsonWriter& JsonWriter::Key(std::string_view key) {
    beforeValue();
    AppendJsonString(out_, key);
    out_ += indented_ ? ": " : ":";
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view value) {
    beforeValue();
    AppendJsonString(out_, value);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    beforeValue();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Int(int64_t value) {
    beforeValue();
    out_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Null() {
    beforeValue();
    out_ += "null";
    return *this;
}

// The text goes in unchecked and counts as one member, whatever it holds.
JsonWriter& JsonWriter::Raw(std::string_view json) {
    beforeValue();
    out_.append(json);
    return *this;
}

}  // namespace nimbrel::model
