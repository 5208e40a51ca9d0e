#pragma once
// What a clean promised to remove but the written file still holds, and the
// ExifTool arguments of the second, targeted pass that goes after it.
#include <map>
#include <string>
#include <vector>

#include "model/records.hpp"

namespace nimbrel::cleaner::detail {

// Sensitive, removable entries of a removed category that still carry a value.
[[nodiscard]] std::vector<model::MetadataEntry> FindLeftovers(const std::vector<model::MetadataEntry>& remaining,
                                                              const model::CleanRequest& request);

// "-Group:Tag=" for each leftover, each once.
[[nodiscard]] std::vector<std::string> TargetedRemovalArgs(const std::vector<model::MetadataEntry>& leftovers);

// The narrowest block that holds each leftover, for tags ExifTool refuses to
// delete one by one: maker notes go as a whole, anything else as its family-1
// group. `families` maps "Group:Tag" to the entry's family-0 group.
[[nodiscard]] std::vector<std::string> BlockRemovalArgs(const std::vector<model::MetadataEntry>& leftovers,
                                                        const std::map<std::string, std::string>& families);

// ExifTool's "-json -G0:1" keys ("Family0:Family1:Tag") of one file, as
// "Family1:Tag" -> "Family0". Output that is not such a document gives an empty map.
[[nodiscard]] std::map<std::string, std::string> ParseFamilies(const std::string& json);

// "sensitive metadata could not be removed: " and the Group:Tag names.
[[nodiscard]] std::string LeftoverError(const std::vector<model::MetadataEntry>& leftovers);

}  // namespace nimbrel::cleaner::detail
