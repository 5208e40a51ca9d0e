#pragma once
// The words the page shows for the service's enumerations, and the page's
// "GetCatalog" answer: the categories (from scanner::Categories()), the
// profiles, the file statuses and the fixed texts, which the page asks for
// once and renders from.
#include <string>
#include <vector>

namespace nimbrel::app {

struct NamedLabel {
    std::string Name;
    std::string Label;
};

struct ProfileText {
    std::string Name;
    std::string Label;
    // What the profile removes, in one line.
    std::string Description;
};

// The clean profiles, in the order the window offers them.
const std::vector<ProfileText>& Profiles();

// Every status a row can show; "pending" is a row's before its record comes,
// "cleaned" and "not_cleaned" a row's after its last clean succeeded or failed.
const std::vector<NamedLabel>& FileStatuses();

// Why a row whose format Nimbrel cannot clean cannot be ticked.
inline constexpr const char* kInspectOnlyText =
    "Inspect only: Nimbrel can read this file\u2019s metadata but cannot clean this type of file.";

// {"categories": [{"name", "label", "sensitive", "custom", "privacy"}...],
//  "profiles": [{"name", "label", "description"}...], "statuses": [{"name", "label"}...],
//  "texts": {"inspectOnly": ...}}; "privacy" is true for a category the
// privacy profile removes whatever the request says.
std::string CatalogJson();

}  // namespace nimbrel::app
