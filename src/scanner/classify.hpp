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
// The same, for an entry that holds `value`: a zero date
// ("0000:00:00 00:00:00", left unset by a writer, or by a clean that cannot
// delete a video's header dates) is a timestamp that tells nothing, neither
// sensitive nor removable.
Classification ClassifyValue(std::string_view group, std::string_view tag, std::string_view value);

}  // namespace nimbrel::scanner::detail
