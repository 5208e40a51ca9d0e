#include "cleaner/profile.hpp"

#include <unordered_set>

#include "scanner/classify.hpp"

namespace nimbrel::cleaner {

const std::vector<model::Category> privacyCategories = {"gps", "author", "camera", "software", "company", "comments"};

std::vector<std::string> argsForCategories(const std::vector<model::Category>& categories) {
    std::vector<std::string> args;
    std::unordered_set<std::string> taken;
    for (const auto& category : categories)
        for (const auto& arg : scanner::CategoryRemovalArgs(category))
            if (taken.insert(arg).second) args.push_back(arg);
    return args;
}

std::vector<std::string> BuildArgs(const model::CleanRequest& request) {
    if (request.Profile == model::profile::All) return {"-all="};
    std::vector<model::Category> categories;
    if (request.Profile == model::profile::Privacy) {
        categories = privacyCategories;
        if (!request.PreserveTimestamps) categories.push_back(model::category::Timestamps);
    } else if (request.Profile == model::profile::Custom && request.CustomCategories) {
        categories = *request.CustomCategories;
    }
    // Any other profile text selects nothing; the engine reports that per file.
    return argsForCategories(categories);
}

}  // namespace nimbrel::cleaner
