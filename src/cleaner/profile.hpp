#pragma once
// The ExifTool removal arguments of a clean request, built once per batch.
#include <string>
#include <vector>

#include "model/records.hpp"

namespace nimbrel::cleaner {

std::vector<std::string> BuildArgs(const model::CleanRequest& request);

namespace detail {
// The categories whose removable entries a request promises to remove; "all"
// promises every category.
std::vector<model::Category> removedCategories(const model::CleanRequest& request);
// Each category's removal arguments in turn, every argument once.
std::vector<std::string> argsForCategories(const std::vector<model::Category>& categories);
}  // namespace detail

}  // namespace nimbrel::cleaner
