#pragma once
// Which files are inspected and cleaned, and which privacy category each tag falls into.
#include <string>
#include <string_view>
#include <vector>

#include "model/records.hpp"

namespace nimbrel::scanner {

bool IsSupported(std::string_view path);
bool IsWritable(std::string_view path);
// The table's own list; callers must not change it.
const std::vector<std::string>& CategoryRemovalArgs(std::string_view category);

namespace detail {

struct Classification {
    model::Category Category;
    bool Sensitive = false;
    bool Removable = false;
};

// Whether ExifTool's File:FileType names a format Nimbrel inspects.
bool IsSupportedFileType(std::string_view fileType);
Classification Classify(std::string_view group, std::string_view tag);

}  // namespace detail

}  // namespace nimbrel::scanner
