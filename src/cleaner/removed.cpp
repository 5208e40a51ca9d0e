/*
 * Compares a file's entries before and after a clean by group and tag, and stores the difference
 * in a copy of the cleaned file's record.
 */
#include "cleaner/removed.hpp"

#include <memory>
#include <set>
#include <string>
#include <utility>

namespace nimbrel::cleaner::detail {

std::vector<model::MetadataEntry> RemovedEntries(const std::optional<std::vector<model::MetadataEntry>>& before,
                                                 const std::optional<std::vector<model::MetadataEntry>>& after) {
    std::vector<model::MetadataEntry> removed;
    if (!before) return removed;
    // Stays empty when there is no `after`, so all of `before` would count as removed;
    // WithWhatWentAway rules out an unreadable cleaned file first.
    std::set<std::pair<std::string, std::string>> kept;
    if (after)
        for (const auto& entry : *after) kept.emplace(entry.Group, entry.Tag);
    // One survivor in `after` keeps each entry of the same group and tag off the list.
    for (const auto& entry : *before)
        if (!kept.contains({entry.Group, entry.Tag})) removed.push_back(entry);
    return removed;
}

model::FileEntryPtr WithWhatWentAway(const model::FileEntry& original, const model::FileEntry& cleaned) {
    auto record = std::make_shared<model::FileEntry>(cleaned);
    record->MetadataBefore = original.MetadataCount();
    record->Removed = cleaned.Status == model::file_status::kError
                          ? std::vector<model::MetadataEntry>{}
                          : RemovedEntries(original.Metadata, cleaned.Metadata);
    return record;
}

}  // namespace nimbrel::cleaner::detail
