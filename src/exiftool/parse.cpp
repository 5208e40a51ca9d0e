/*
 * Turns ExifTool's JSON output into a RawFile. ParseJson repairs the bytes, reads the document,
 * checks its shape and then sorts the first element's entries into source file, warnings, error,
 * file type and ordinary tags, leaving some groups out. Values pass through StringifyValue, which
 * hands arrays and objects to the recursive appendCompact. Single numbers and numbers inside JSON
 * text follow different formatting rules.
 */
#include "exiftool/parse.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "base/utf8.hpp"
#include "exiftool/json_document.hpp"
#include "model/json_writer.hpp"

namespace nimbrel::exiftool {

using detail::IsNumberText;
using detail::NumberText;
using nlohmann::json;

namespace {

constexpr std::string_view kCopyGroup = "ExifTool:Copy";

// The place of a warning among its copies: 0 for "ExifTool", N for "ExifTool:CopyN".
size_t copyNumber(std::string_view group) {
    if (group.substr(0, kCopyGroup.size()) != kCopyGroup) return 0;
    size_t number = 0;
    const auto digits = group.substr(kCopyGroup.size());
    // from_chars leaves number alone when there are no digits, so a bare "ExifTool:Copy" gives 0.
    std::from_chars(digits.data(), digits.data() + digits.size(), number);
    return number;
}

// Splits at the last colon because a group may hold colons itself: "ExifTool:Copy2:Warning" gives
// "ExifTool:Copy2" and "Warning". A key with no colon gets an empty group.
std::pair<std::string, std::string> splitGroupTag(std::string_view key) {
    const auto colon = key.rfind(':');
    if (colon == std::string_view::npos) return {"", std::string(key)};
    return {std::string(key.substr(0, colon)), std::string(key.substr(colon + 1))};
}

// Number texts: plain decimal with the fewest round-trip digits, and the
// ECMAScript number-to-string form used inside compact JSON.
std::string formatPlainNumber(double value) {
    // Fixed notation can be long: 1e308 takes 309 digits, and tiny values need over 300 zeros
    // after the point.
    char buf[512];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

std::string formatEcmaNumber(double value) {
    const double magnitude = std::fabs(value);
    if (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) return formatPlainNumber(value);
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string text(buf, res.ptr);
    // to_chars writes at least two exponent digits ("1e-07"); ECMAScript writes none extra.
    const auto e = text.find('e');
    // Skips the e and the sign, then drops leading zeros but keeps the last digit: "1e-07" becomes
    // "1e-7" and "1e+21" stays.
    size_t digits = e + 2;
    while (digits + 1 < text.size() && text[digits] == '0') text.erase(digits, 1);
    return text;
}

double numberOf(const json& v) {
    // Unsigned goes first because is_number_integer is true for it as well, and reading a value
    // above the int64 maximum as int64 would turn it negative.
    if (v.is_number_unsigned()) return static_cast<double>(v.get<uint64_t>());
    if (v.is_number_integer()) return static_cast<double>(v.get<int64_t>());
    return v.get<double>();
}

// A number kept as its text reads as a number, whatever holds it.
std::string typeName(const json& v) { return IsNumberText(v) ? "number" : v.type_name(); }

// Recursion goes one call deeper per nesting level, which the depth limit in ReadDocument bounds.
void appendCompact(std::string& out, const json& v) {
    switch (v.type()) {
        case json::value_t::binary:
            out += NumberText(v);
            break;
        case json::value_t::null:
            out += "null";
            break;
        case json::value_t::boolean:
            out += v.get<bool>() ? "true" : "false";
            break;
        case json::value_t::string:
            model::AppendJsonString(out, v.get_ref<const std::string&>());
            break;
        case json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& item : v) {
                if (!first) out += ',';
                first = false;
                appendCompact(out, item);
            }
            out += ']';
            break;
        }
        case json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, item] : v.items()) {  // std::map: ascending byte order
                if (!first) out += ',';
                first = false;
                model::AppendJsonString(out, key);
                out += ':';
                appendCompact(out, item);
            }
            out += '}';
            break;
        }
        default:
            out += formatEcmaNumber(numberOf(v));
            break;
    }
}

}  // namespace

// A value standing alone is plain text, so it differs from the same value inside an array: null
// becomes an empty text, a string has no quotes, and 1e21 is written out in 22 digits and not as
// 1e+21.
std::string detail::StringifyValue(const json& v) {
    switch (v.type()) {
        case json::value_t::null:
            return "";
        case json::value_t::boolean:
            return v.get<bool>() ? "true" : "false";
        case json::value_t::string:
            return v.get<std::string>();
        case json::value_t::binary:
            return NumberText(v);
        case json::value_t::array:
        case json::value_t::object: {
            std::string out;
            appendCompact(out, v);
            return out;
        }
        default:
            return formatPlainNumber(numberOf(v));
    }
}

Result<RawFile> ParseJson(std::string_view output) {
    // ReadDocument needs valid UTF-8, so stray bytes in the output are repaired first.
    auto read = detail::ReadDocument(utf8::Repair(output));
    if (!read) return MakeError("parsing exiftool JSON output: " + read.message());
    const json& doc = *read;
    if (doc.is_null()) return MakeError("exiftool returned no results");
    if (!doc.is_array())
        return MakeError("parsing exiftool JSON output: expected an array of objects, got " + typeName(doc));
    // Only the first element is used, but a wrong type in a later one still fails the whole
    // output.
    for (const auto& element : doc)
        if (!element.is_object() && !element.is_null())
            return MakeError("parsing exiftool JSON output: expected an object for a file, got " + typeName(element));
    if (doc.empty()) return MakeError("exiftool returned no results");

    RawFile file;
    const json& first = doc.front();
    // A null element is accepted and yields an empty RawFile, not an error.
    if (first.is_null()) return file;
    std::vector<std::pair<size_t, std::string>> warnings;
    for (const auto& [key, value] : first.items()) {
        auto [group, tag] = splitGroupTag(key);
        // Order matters here: SourceFile has no group and File:FileType is in a skipped group, so
        // both must be tested before the branch that drops entries.
        if (key == "SourceFile") {
            file.SourceFile = detail::StringifyValue(value);
        } else if (group == "ExifTool") {
            if (tag == "Warning") {
                file.Warning = detail::StringifyValue(value);
                // Number 0 sorts this one ahead of Copy1 and the rest.
                warnings.emplace_back(0, file.Warning);
            }
            if (tag == "Error") file.Error = detail::StringifyValue(value);
        } else if (tag == "Warning" && group.rfind(kCopyGroup, 0) == 0) {
            warnings.emplace_back(copyNumber(group), detail::StringifyValue(value));
        } else if (key == "File:FileType") {
            file.FileType = detail::StringifyValue(value);
        } else if (group.empty() || (group == "File" && tag != "Comment") || group == "System" || group == "ZIP") {
            // File:Comment (a JPEG's COM segment) is the user's own text: the one File entry kept.
            continue;
        } else {
            file.Tags.push_back({std::move(group), std::move(tag), detail::StringifyValue(value)});
        }
    }
    // Keys come in byte order, which puts "Copy10" before "Copy2".
    std::stable_sort(warnings.begin(), warnings.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& warning : warnings) file.Warnings.push_back(std::move(warning.second));
    return file;
}

}  // namespace nimbrel::exiftool
