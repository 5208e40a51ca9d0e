#pragma once
// Which privacy category each tag falls into, by the rows of the category table.
#include <string_view>

#include "model/records.hpp"

namespace nimbrel::scanner::detail {

struct Classification {
    model::Category Category;
    bool Sensitive = false;
    bool Removable = false;
};

Classification Classify(std::string_view group, std::string_view tag);

}  // namespace nimbrel::scanner::detail
