#include "cleaner/leftovers.hpp"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "cleaner/profile.hpp"
#include "scanner/timed_tracks.hpp"

namespace nimbrel::cleaner::detail {

namespace {

std::string keyOf(const model::MetadataEntry& entry) { return entry.Group + ":" + entry.Tag; }

}  // namespace

std::vector<model::MetadataEntry> FindLeftovers(const std::vector<model::MetadataEntry>& remaining,
                                                const model::CleanRequest& request) {
    const std::vector<model::Category> removed = RemovedCategories(request);
    std::vector<model::MetadataEntry> out;
    for (const auto& entry : remaining) {
        // Only what a clean of its category takes can be left over: every
        // sensitive category's tags, and the "other" entries of a package that
        // its cleaner removes (custom properties, thumbnails).
        if (!entry.Removable) continue;
        if (std::find(removed.begin(), removed.end(), entry.Category) == removed.end()) continue;
        // ExifTool blanks some tags it cannot drop (maker-note owner names):
        // an empty value carries nothing personal.
        if (TrimSpace(entry.Value).empty()) continue;
        out.push_back(entry);
    }
    return out;
}

std::vector<std::string> TargetedRemovalArgs(const std::vector<model::MetadataEntry>& leftovers) {
    std::vector<std::string> args;
    std::set<std::string> taken;
    for (const auto& entry : leftovers)
        if (taken.insert(keyOf(entry)).second) args.push_back("-" + keyOf(entry) + "=");
    return args;
}

std::vector<std::string> BlockRemovalArgs(const std::vector<model::MetadataEntry>& leftovers,
                                          const std::map<std::string, std::string>& families) {
    std::vector<std::string> args;
    std::set<std::string> taken;
    for (const auto& entry : leftovers) {
        const auto family = families.find(keyOf(entry));
        const bool makerNote = family != families.end() && family->second == "MakerNotes";
        const std::string block = makerNote ? "-MakerNotes:all=" : "-" + entry.Group + ":all=";
        if (taken.insert(block).second) args.push_back(block);
    }
    return args;
}

std::map<std::string, std::string> ParseFamilies(const std::string& json) {
    std::map<std::string, std::string> out;
    // Only the keys matter; a value ExifTool prints as an out-of-range number
    // must not cost them, so values are never converted.
    const auto doc = nlohmann::json::parse(utf8::Repair(json), nullptr, false);
    if (!doc.is_array() || doc.empty() || !doc.front().is_object()) return out;
    for (const auto& [key, value] : doc.front().items()) {
        const auto first = key.find(':');
        const auto last = key.rfind(':');
        // "File:Comment" has one group because both families are named alike.
        if (first == std::string::npos) continue;
        const std::string family0 = key.substr(0, first);
        const std::string rest = first == last ? key : key.substr(first + 1);
        out[rest] = family0;
    }
    return out;
}

std::string LeftoverError(const std::vector<model::MetadataEntry>& leftovers) {
    std::string names;
    std::set<std::string> taken;
    for (const auto& entry : leftovers) {
        if (!taken.insert(keyOf(entry)).second) continue;
        if (!names.empty()) names += ", ";
        // A track has no tag ExifTool knows: it is named as the record shows it.
        names += scanner::IsTimedTrackEntry(entry) ? entry.Label + " (" + entry.Value + ")" : keyOf(entry);
    }
    return "sensitive metadata could not be removed: " + names;
}

}  // namespace nimbrel::cleaner::detail
