#pragma once
// Which files are inspected and cleaned, and which privacy category each tag falls into.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.hpp"

namespace nimbrel::scanner {

struct categoryRule {
    model::Category Category;
    std::vector<std::string> Keywords;
    std::vector<std::string> Substrings;
    std::vector<std::string> RemovalArgs;
    std::function<bool(std::string_view)> RemovableIf;  // empty: every entry is removable
    // Tried after Keywords and Substrings: a tag name that begins with one of them.
    std::vector<std::string> Prefixes = {};
};

extern const std::vector<std::string> supportedExtensions;
extern const std::vector<std::string> writableExtensions;
extern const std::vector<categoryRule> categoryRules;
// ExifTool's File:FileType values of the formats Nimbrel inspects.
extern const std::vector<std::string> supportedFileTypes;

struct Classification {
    model::Category Category;
    bool Sensitive = false;
    bool Removable = false;
};

bool IsSupported(std::string_view path);
bool IsWritable(std::string_view path);
bool IsSupportedFileType(std::string_view fileType);
bool isXMPGroup(std::string_view group);
bool isICCGroup(std::string_view group);
Classification Classify(std::string_view group, std::string_view tag);
// The table's own list; callers must not change it.
const std::vector<std::string>& CategoryRemovalArgs(std::string_view category);

}  // namespace nimbrel::scanner
