#pragma once
// The ExifTool removal arguments of a clean request, built once per batch.
#include <optional>
#include <string>
#include <vector>

#include "model/records.hpp"

namespace nimbrel::cleaner {

std::vector<std::string> BuildArgs(const model::CleanRequest& request);

namespace detail {
// The categories whose removable entries a request promises to remove; "all"
// promises every category.
std::vector<model::Category> RemovedCategories(const model::CleanRequest& request);
// Each category's removal arguments in turn, every argument once.
std::vector<std::string> ArgsForCategories(const std::vector<model::Category>& categories);
// What every write of a file adds to its arguments so that ExifTool leaves
// no name of its own in the file's XMP: the file's own toolkit entry (among
// `entries`, what the file holds before the write) is kept while software
// entries are, and none is left otherwise.
std::vector<std::string> ToolkitArgs(const std::optional<std::vector<model::MetadataEntry>>& entries,
                                     const model::CleanRequest& request);
}  // namespace detail

}  // namespace nimbrel::cleaner
