/*
 * Turns JSON text into a json tree in two passes that must agree on how they count strings. The
 * first pass copies the text, puts quotes round each number a double cannot hold, and notes where
 * those strings fall among the value strings. The second pass is the SAX reader feeding
 * DocumentBuilder, which counts value strings again and turns the noted ones into binary values.
 * Later code can tell such a value from a real string by its type alone.
 */
#include "exiftool/json_document.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>
#include <vector>

namespace nimbrel::exiftool::detail {

using nlohmann::json;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNumberChar(char c) { return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }
bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Returns t.size() when digits run to the end, so callers must check the bound before they read
// t[i].
size_t skipDigits(std::string_view t, size_t i) {
    while (i < t.size() && isDigit(t[i])) ++i;
    return i;
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view t) {
    size_t i = 0;
    if (i < t.size() && t[i] == '-') ++i;
    if (i >= t.size() || !isDigit(t[i])) return false;
    // A leading zero ends the integer part, so "01" stops at index 1, fails the final length test
    // and is left for the reader to reject.
    i = t[i] == '0' ? i + 1 : skipDigits(t, i);
    if (i < t.size() && t[i] == '.') {
        if (i + 1 >= t.size() || !isDigit(t[i + 1])) return false;
        i = skipDigits(t, i + 1);
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (i >= t.size() || !isDigit(t[i])) return false;
        i = skipDigits(t, i);
    }
    return i == t.size();
}

// Too large for a double, or so small that it would read as a zero it is not.
bool outOfRange(std::string_view t) {
    double value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec == std::errc::result_out_of_range) return true;
    if (ec != std::errc() || end != t.data() + t.size()) return false;
    if (std::isinf(value)) return true;
    if (value != 0) return false;
    // The value came out as zero, so the digits before the exponent decide: "1e-999" has a 1 and
    // was lost, while "0.0e5" is a true zero.
    for (const char c : t) {
        if (c == 'e' || c == 'E') break;
        if (c >= '1' && c <= '9') return true;
    }
    return false;
}

bool followedByColon(std::string_view text, size_t pos) {
    while (pos < text.size() && isJsonSpace(text[pos])) ++pos;
    return pos < text.size() && text[pos] == ':';
}

// The text with each out-of-range number put in quotes, and the positions of
// those strings among the value strings (keys not counted), in order.
struct QuotedNumbers {
    std::string Text;
    std::vector<size_t> Positions;
};

QuotedNumbers quoteOutOfRangeNumbers(std::string_view in) {
    QuotedNumbers out;
    out.Text.reserve(in.size() + 16);
    size_t values = 0;
    size_t i = 0;
    while (i < in.size()) {
        const char c = in[i];
        if (c == '"') {
            // The loop skips two characters at a backslash, so an escaped quote does not end the
            // string. An unterminated string can push j past the end, and the min brings it back.
            size_t j = i + 1;
            while (j < in.size() && in[j] != '"') j += in[j] == '\\' ? 2 : 1;
            j = std::min(j + 1, in.size());
            out.Text.append(in.substr(i, j - i));
            // Keys reach the builder through key() and not string(), so counting them here would
            // shift the positions that follow.
            if (!followedByColon(in, j)) ++values;
            i = j;
        } else if (c == '-' || isDigit(c)) {
            // Takes the longest run of number characters, so "1-2" is one token, is no JSON number
            // and is copied unchanged for the reader to refuse.
            size_t j = i;
            while (j < in.size() && isNumberChar(in[j])) ++j;
            const auto token = in.substr(i, j - i);
            // A number where a key belongs stays as it is, and stays an error.
            if (isJsonNumber(token) && outOfRange(token) && !followedByColon(in, j)) {
                out.Text += '"';
                out.Text.append(token);
                out.Text += '"';
                out.Positions.push_back(values++);
            } else {
                out.Text.append(token);
            }
            i = j;
        } else {
            size_t j = i + 1;
            while (j < in.size() && in[j] != '"' && in[j] != '-' && !isDigit(in[j])) ++j;
            out.Text.append(in.substr(i, j - i));
            i = j;
        }
    }
    return out;
}

// Builds the document from the reader's events. Duplicate keys: the last
// value wins, as the object is a map.
class DocumentBuilder {
public:
    DocumentBuilder(json& root, const std::vector<size_t>& numberPositions)
        : root_(root), numberPositions_(numberPositions) {}

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(json::number_integer_t value) { return add(value); }
    bool number_unsigned(json::number_unsigned_t value) { return add(value); }
    bool number_float(json::number_float_t value, const json::string_t&) { return add(value); }
    bool string(json::string_t& value) {
        // Positions ascend, so one cursor is enough. For [1e999,"a"] they are {0}: string 0
        // becomes binary and string 1 stays text.
        const bool quotedNumber = nextNumber_ < numberPositions_.size() && numberPositions_[nextNumber_] == strings_;
        ++strings_;
        if (!quotedNumber) return add(std::move(value));
        ++nextNumber_;
        return add(json::binary(json::binary_t::container_type(value.begin(), value.end())));
    }
    bool binary(json::binary_t& value) { return add(std::move(value)); }
    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool key(json::string_t& name) {
        // operator[] adds a null for a new key and returns the existing value for a repeated one.
        // The pointer stays good because map nodes do not move.
        slot_ = &(*open_.back())[name];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const json::exception& error) {
        error_ = error.what();
        return false;
    }

    const std::string& error() const { return error_; }

private:
    // Where the next value goes. An array's element stays in place while it is
    // open: nothing is appended to the array until that element is closed.
    json* place() {
        if (open_.empty()) return &root_;
        json& parent = *open_.back();
        if (!parent.is_array()) return slot_;
        // The null is a placeholder that the caller overwrites through the returned pointer.
        parent.push_back(nullptr);
        return &parent.back();
    }
    template <class V>
    bool add(V&& value) {
        *place() = json(std::forward<V>(value));
        return true;
    }
    bool open(json::value_t type) {
        // With 256 containers open the next one is refused. Returning false stops the parse, and
        // ReadDocument reports error_.
        if (open_.size() >= kMaxJsonDepth) {
            error_ = "values nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
            return false;
        }
        json* target = place();
        *target = json(type);
        open_.push_back(target);
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    json& root_;
    const std::vector<size_t>& numberPositions_;
    std::vector<json*> open_;
    json* slot_ = nullptr;
    size_t strings_ = 0;
    size_t nextNumber_ = 0;
    std::string error_;
};

}  // namespace

Result<json> ReadDocument(std::string_view text) {
    const QuotedNumbers quoted = quoteOutOfRangeNumbers(text);
    json doc;
    DocumentBuilder builder(doc, quoted.Positions);
    try {
        // A failed parse may leave doc half built; it is dropped and only the error is returned.
        if (!json::sax_parse(quoted.Text, &builder))
            return MakeError(builder.error().empty() ? "unreadable JSON" : builder.error());
    } catch (const json::exception& e) {
        return MakeError(e.what());
    }
    return doc;
}

bool IsNumberText(const json& value) { return value.is_binary(); }

std::string NumberText(const json& value) {
    if (!value.is_binary()) return {};
    const auto& bytes = value.get_binary();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace nimbrel::exiftool::detail
