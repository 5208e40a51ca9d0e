#pragma once
// The ExifTool removal arguments of a clean request, built once per batch.
#include <string>
#include <vector>

#include "model/records.hpp"

namespace nimbrel::cleaner {

extern const std::vector<model::Category> privacyCategories;

std::vector<std::string> BuildArgs(const model::CleanRequest& request);
// The categories whose removable entries a request promises to remove; "all"
// promises every category.
std::vector<model::Category> removedCategories(const model::CleanRequest& request);
std::vector<std::string> argsForCategories(const std::vector<model::Category>& categories);

}  // namespace nimbrel::cleaner
