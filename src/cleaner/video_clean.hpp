#pragma once
// What a video's clean decides beyond ExifTool's arguments: whether its
// timed tracks go, what ExifTool gives back after the remux that takes them,
// and ExifTool's refusals in the user's words.
#include <optional>
#include <string>
#include <vector>

#include "model/records.hpp"

namespace nimbrel::cleaner::detail {

// Whether the request removes the category of one of the file's timed
// tracks (its GPS track for gps; any track for "all").
bool RemovesTimedTracks(const std::optional<std::vector<model::MetadataEntry>>& entries,
                        const model::CleanRequest& request);

// ExifTool's arguments for a video's write without a remux: `args`, and for
// "Remove All" the header dates set to zero, which "-all=" leaves.
std::vector<std::string> VideoWriteArgs(std::vector<std::string> args, const model::CleanRequest& request);

// ExifTool's arguments that copy from `original` every tag the request keeps:
// a remux keeps none, so each removed category's removal arguments become
// exclusions of the copy.
std::vector<std::string> KeptTagsArgs(const std::string& original, const model::CleanRequest& request);

// ExifTool's failure to write a video, said plainly where its reason is known.
std::string PlainVideoRefusal(const std::string& message);

}  // namespace nimbrel::cleaner::detail
