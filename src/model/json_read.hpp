#pragma once
// Reading the shared records from JSON: keys match without regard to letter
// case, unknown keys are ignored, a missing key or null keeps the field, null
// makes a list absent, and a value of the wrong type is an error.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace nimbrel::model {

using Json = nlohmann::ordered_json;

// Parses JSON text; invalid UTF-8 bytes are read as U+FFFD.
Result<Json> ParseJsonText(std::string_view text);

Status ReadValue(const Json& value, std::string_view what, std::string& out);
Status ReadValue(const Json& value, std::string_view what, bool& out);
Status ReadValue(const Json& value, std::string_view what, int64_t& out);
Status ReadValue(const Json& value, std::string_view what, std::optional<std::vector<std::string>>& out);

namespace detail {

// One field of a record: its key and how to read a non-null value into it.
struct FieldReader {
    std::string_view Key;
    std::function<Status(const Json&)> Read;
};

// Reads a JSON object (or null, which changes nothing) into fields.
Status ReadObject(const Json& value, std::string_view what, const std::vector<FieldReader>& fields);

// Binds a key to a field: null keeps the field, except that null makes a list absent.
template <class T>
FieldReader Field(std::string_view key, T& field) {
    return {key, [key, &field](const Json& v) { return ReadValue(v, key, field); }};
}

}  // namespace detail

}  // namespace nimbrel::model
