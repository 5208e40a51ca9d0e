#pragma once
// The one JSON writer: compact (bridge, events) or indented by two spaces
// (settings file, privacy report). Strings are always escaped the same way.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::model {

// Appends `text` as a quoted JSON string: standard escapes, "<", ">", "&",
// U+2028 and U+2029 as \u escapes, invalid UTF-8 bytes as \ufffd.
void AppendJsonString(std::string& out, std::string_view text);

class JsonWriter {
public:
    explicit JsonWriter(bool indented = false) : indented_(indented) {}

    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(std::string_view key);
    JsonWriter& String(std::string_view value);
    JsonWriter& Bool(bool value);
    JsonWriter& Int(int64_t value);
    JsonWriter& Null();
    // A value already encoded as JSON text (compact form).
    JsonWriter& Raw(std::string_view json);

    // Room for `more` bytes beyond what is written: a list of thousands of
    // records is then written without the text being moved as it grows.
    void Reserve(size_t more) { out_.reserve(out_.size() + more); }

    bool Indented() const { return indented_; }
    const std::string& Text() const { return out_; }
    std::string Take() { return std::move(out_); }

private:
    void beforeValue();
    void open(char bracket);
    void close(char bracket);
    void newline(size_t depth);

    bool indented_;
    bool afterKey_ = false;
    std::vector<size_t> counts_;  // members written so far, per open container
    std::string out_;
};

}  // namespace nimbrel::model
