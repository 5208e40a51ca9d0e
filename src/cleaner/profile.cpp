#include "cleaner/profile.hpp"

#include <algorithm>
#include <unordered_set>

#include "scanner/catalog.hpp"

namespace nimbrel::cleaner {

namespace {

// "-time:all=" takes the GPS fix's own date and time with it: they belong to
// the position, and stay while it does.
const std::vector<std::string> kKeepGpsTimes = {"--gps:gpsdatestamp", "--gps:gpstimestamp"};

bool has(const std::vector<model::Category>& categories, const model::Category& category) {
    return std::find(categories.begin(), categories.end(), category) != categories.end();
}

}  // namespace

std::vector<std::string> detail::ArgsForCategories(const std::vector<model::Category>& categories) {
    std::vector<std::string> args;
    std::unordered_set<std::string> taken;
    for (const auto& category : categories)
        for (const auto& arg : scanner::CategoryRemovalArgs(category))
            if (taken.insert(arg).second) args.push_back(arg);
    if (has(categories, model::category_name::kTimestamps) && !has(categories, model::category_name::kGps))
        args.insert(args.end(), kKeepGpsTimes.begin(), kKeepGpsTimes.end());
    return args;
}

std::vector<std::string> detail::ToolkitArgs(const std::optional<std::vector<model::MetadataEntry>>& entries,
                                             const model::CleanRequest& request) {
    // ExifTool writes its own name as the toolkit whenever it writes XMP,
    // unless the write sets one: the file's own, or none.
    static const std::string kToolkit = "-xmp-x:xmptoolkit=";
    if (!has(RemovedCategories(request), model::category_name::kSoftware) && entries)
        for (const auto& entry : *entries)
            if (entry.Group == "XMP-x" && entry.Tag == "XMPToolkit") return {kToolkit + entry.Value};
    return {kToolkit};
}

std::vector<model::Category> detail::RemovedCategories(const model::CleanRequest& request) {
    std::vector<model::Category> categories;
    if (request.Profile == model::profile_name::kAll) {
        for (const auto& row : scanner::Categories()) categories.push_back(row.Name);
    } else if (request.Profile == model::profile_name::kPrivacy) {
        for (const auto& row : scanner::Categories())
            if (row.Privacy == scanner::PrivacyClean::Removes ||
                (row.Privacy == scanner::PrivacyClean::RemovesUnlessPreserved && !request.PreserveTimestamps))
                categories.push_back(row.Name);
    } else if (request.Profile == model::profile_name::kCustom && request.CustomCategories) {
        categories = *request.CustomCategories;
    }
    // Any other profile text selects nothing; the engine reports that per file.
    return categories;
}

std::vector<std::string> BuildArgs(const model::CleanRequest& request) {
    // Everything goes but what the picture needs to look the same: the colour
    // profile is excluded from the deletion, and the orientation (inside IFD0,
    // which goes as a whole) is copied back from the source.
    if (request.Profile == model::profile_name::kAll)
        return {"-all=", "--icc_profile:all", "-tagsfromfile", "@", "-orientation"};
    return detail::ArgsForCategories(detail::RemovedCategories(request));
}

}  // namespace nimbrel::cleaner
