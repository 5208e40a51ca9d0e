/*
 * Turns JSON into records through tables of field readers. ParseJsonText parses the text and turns
 * the parser's exceptions into an error result. ReadObject then walks an object's members and
 * hands each one to the reader bound to its key, which ends in the ReadValue overload for the
 * field's type. Errors travel back as a Status, and the first one stops the walk, so fields read
 * before it keep their new values.
 */
#include "model/json_read.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace nimbrel::model {

namespace {

std::string typeName(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        // The library's signed, unsigned and floating-point kinds all end here, so 1.5 given for
        // an integer reads "expected an integer, got a number".
        default:
            return "a number";
    }
}

Error wrongType(std::string_view what, std::string_view expected, const Json& v) {
    return MakeError("cannot read " + std::string(what) + ": expected " + std::string(expected) + ", got " +
                     typeName(v));
}

bool equalFold(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads b for as long as a lasts.
    // The casts matter as well: std::tolower is undefined for a negative char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

Result<Json> ParseJsonText(std::string_view text) {
    try {
        // The parser throws on invalid UTF-8, so the repair has to come before it.
        return Json::parse(utf8::Repair(text));
    } catch (const Json::exception& e) {
        return MakeError(e.what());
    }
}

Status detail::ReadObject(const Json& value, std::string_view what, const std::vector<FieldReader>& fields) {
    if (value.is_null()) return {};
    if (!value.is_object()) return wrongType(what, "an object", value);
    // Keys are applied in document order, so a later spelling of a key wins.
    for (const auto& [name, item] : value.items()) {
        // Captured by the lambdas below, which clang before 16 cannot do with a structured binding.
        const std::string& key = name;
        const auto field =
            std::find_if(fields.begin(), fields.end(), [&](const FieldReader& f) { return f.Key == key; });
        // The exact spelling is tried first; only without one does the first field that matches
        // apart from case take the value, so "FILEIDS" still reaches "fileIds".
        const auto folded =
            field != fields.end() ? field : std::find_if(fields.begin(), fields.end(), [&](const FieldReader& f) {
                return equalFold(f.Key, key);
            });
        if (folded == fields.end()) continue;
        if (auto st = folded->Read(item); !st) return st;
    }
    return {};
}

Status ReadValue(const Json& v, std::string_view what, std::string& out) {
    if (v.is_null()) return {};
    if (!v.is_string()) return wrongType(what, "a string", v);
    out = v.get<std::string>();
    return {};
}

Status ReadValue(const Json& v, std::string_view what, bool& out) {
    if (v.is_null()) return {};
    if (!v.is_boolean()) return wrongType(what, "a boolean", v);
    out = v.get<bool>();
    return {};
}

Status ReadValue(const Json& v, std::string_view what, int64_t& out) {
    if (v.is_null()) return {};
    // A value above INT64_MAX is held as unsigned and would turn negative in the conversion:
    // 9223372036854775807 is read, 9223372036854775808 is refused.
    if (v.is_number_integer() && !(v.is_number_unsigned() && v.get<uint64_t>() > INT64_MAX)) {
        out = v.get<int64_t>();
        return {};
    }
    return wrongType(what, "an integer", v);
}

Status ReadValue(const Json& v, std::string_view what, std::optional<std::vector<std::string>>& out) {
    if (v.is_null()) {
        out.reset();
        return {};
    }
    if (!v.is_array()) return wrongType(what, "an array of strings", v);
    // Items gather in a local list, so a wrong type halfway leaves the old list in place.
    std::vector<std::string> items;
    items.reserve(v.size());
    for (const auto& item : v) {
        if (item.is_null()) {
            // A null item becomes an empty string, which keeps the length and the positions of the
            // others.
            items.emplace_back();
            continue;
        }
        if (!item.is_string()) return wrongType(what, "an array of strings", v);
        items.push_back(item.get<std::string>());
    }
    out = std::move(items);
    return {};
}

}  // namespace nimbrel::model
