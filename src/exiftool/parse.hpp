#pragma once
// Turns ExifTool's JSON output into group, tag and value texts in key order.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace nimbrel::exiftool {

struct RawTag {
    std::string Group;
    std::string Tag;
    std::string Value;

    bool operator==(const RawTag&) const = default;
};

struct RawFile {
    std::string SourceFile;
    std::vector<RawTag> Tags;
    // The first warning, the one ExifTool's JSON shows as "ExifTool:Warning".
    std::string Warning;
    // Every warning in ExifTool's order: with -G1:4 the ones after the first
    // come as "ExifTool:Copy1:Warning", "ExifTool:Copy2:Warning"...
    std::vector<std::string> Warnings;
    std::string Error;
    // File:FileType, the format ExifTool recognised in the content; not a tag.
    std::string FileType;
};

Result<RawFile> ParseJson(std::string_view output);

namespace detail {
// `value` is decoded with sorted object keys (nlohmann::json keeps a std::map).
// A number kept as its text (see ReadDocument) is written as that text.
std::string StringifyValue(const nlohmann::json& value);
}  // namespace detail

}  // namespace nimbrel::exiftool
