#include "cleaner/profile.hpp"

#include <unordered_set>

#include "scanner/classify.hpp"

namespace nimbrel::cleaner {

namespace {

const std::vector<model::Category> privacyCategories = {"gps", "author", "camera", "software", "company", "comments"};

}  // namespace

std::vector<std::string> detail::argsForCategories(const std::vector<model::Category>& categories) {
    std::vector<std::string> args;
    std::unordered_set<std::string> taken;
    for (const auto& category : categories)
        for (const auto& arg : scanner::CategoryRemovalArgs(category))
            if (taken.insert(arg).second) args.push_back(arg);
    return args;
}

std::vector<model::Category> detail::removedCategories(const model::CleanRequest& request) {
    if (request.Profile == model::profile_name::All) return model::category_name::All;
    std::vector<model::Category> categories;
    if (request.Profile == model::profile_name::Privacy) {
        categories = privacyCategories;
        if (!request.PreserveTimestamps) categories.push_back(model::category_name::Timestamps);
    } else if (request.Profile == model::profile_name::Custom && request.CustomCategories) {
        categories = *request.CustomCategories;
    }
    // Any other profile text selects nothing; the engine reports that per file.
    return categories;
}

std::vector<std::string> BuildArgs(const model::CleanRequest& request) {
    // Everything goes but what the picture needs to look the same: the colour
    // profile is excluded from the deletion, and the orientation (inside IFD0,
    // which goes as a whole) is copied back from the source.
    if (request.Profile == model::profile_name::All)
        return {"-all=", "--icc_profile:all", "-tagsfromfile", "@", "-orientation"};
    return detail::argsForCategories(detail::removedCategories(request));
}

}  // namespace nimbrel::cleaner
