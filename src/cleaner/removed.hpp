#pragma once
// What a clean took away: the original's entries that the cleaned file lacks.
#include <optional>
#include <vector>

#include "model/records.hpp"

namespace nimbrel::cleaner::detail {

// The entries of `before`, in their order, whose group and tag no entry of
// `after` has. Values are not compared: an entry that is still there with a
// new value was not removed.
std::vector<model::MetadataEntry> RemovedEntries(const std::optional<std::vector<model::MetadataEntry>>& before,
                                                 const std::optional<std::vector<model::MetadataEntry>>& after);

// The record of a cleaned file, given what it was cleaned from. A cleaned
// file that could not be read says nothing of what went: nothing is listed.
model::FileEntryPtr WithWhatWentAway(const model::FileEntry& original, const model::FileEntry& cleaned);

}  // namespace nimbrel::cleaner::detail
