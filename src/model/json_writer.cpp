#include "model/json_writer.hpp"

#include "base/utf8.hpp"

namespace nimbrel::model {

void AppendJsonString(std::string& out, std::string_view text) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            ++pos;
            switch (byte) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '<':
                case '>':
                case '&':
                default:
                    if (byte < 0x20 || byte == '<' || byte == '>' || byte == '&') {
                        out += "\\u00";
                        out += hex[byte >> 4];
                        out += hex[byte & 0xF];
                    } else {
                        out += static_cast<char>(byte);
                    }
            }
            continue;
        }
        const size_t start = pos;
        const char32_t c = utf8::Decode(text, pos);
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
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (counts_.empty()) return;
    if (counts_.back()++ > 0) out_ += ',';
    if (indented_) newline(counts_.size());
}

void JsonWriter::open(char bracket) {
    beforeValue();
    out_ += bracket;
    counts_.push_back(0);
}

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

JsonWriter& JsonWriter::Raw(std::string_view json) {
    beforeValue();
    out_.append(json);
    return *this;
}

}  // namespace nimbrel::model
