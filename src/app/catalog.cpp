/*
 * Holds the fixed names and labels and writes them, together with the scanner's categories, into
 * one JSON object. The profile and status lists are each built once and handed out by reference,
 * and the JSON keeps their order.
 */
#include "app/catalog.hpp"

#include "model/json_writer.hpp"
#include "model/records.hpp"
#include "scanner/catalog.hpp"

namespace nimbrel::app {

namespace {

// Writes the whole array but not its key, so inside an object the caller must write the key first.
void writeNamed(model::JsonWriter& w, const std::vector<NamedLabel>& list) {
    w.BeginArray();
    for (const auto& item : list) {
        w.BeginObject();
        w.Key("name").String(item.Name);
        w.Key("label").String(item.Label);
        w.EndObject();
    }
    w.EndArray();
}

}  // namespace

const std::vector<ProfileText>& Profiles() {
    // A static local is initialised on the first call, safely even when threads race, and lives
    // until the program ends, so the returned reference stays valid.
    static const std::vector<ProfileText> kProfiles = {
        {model::profile_name::kPrivacy, "Privacy Clean",
         "Removes GPS, people, camera, software, company and comments; timestamps too unless kept in Settings."},
        {model::profile_name::kAll, "Remove All Metadata",
         "Removes everything that can be removed; the picture's orientation and colour profile stay."},
        {model::profile_name::kCustom, "Custom", "Removes only the categories you tick."},
    };
    return kProfiles;
}

const std::vector<NamedLabel>& FileStatuses() {
    static const std::vector<NamedLabel> kStatuses = {
        {"pending", "Pending"},
        {model::file_status::kClean, "Clean"},
        {model::file_status::kMetadataFound, "Metadata Found"},
        {model::file_status::kSensitiveMetadataFound, "Sensitive Metadata Found"},
        {model::file_status::kUnsupported, "Unsupported"},
        {model::file_status::kError, "Error"},
        {"cleaned", "Cleaned"},
        {"not_cleaned", "Not cleaned"},
    };
    return kStatuses;
}

std::string CatalogJson() {
    model::JsonWriter w;
    w.BeginObject().Key("categories").BeginArray();
    // Rows come straight from the scanner's table, so a category added there reaches the page
    // without a change here.
    for (const auto& row : scanner::Categories()) {
        w.BeginObject();
        w.Key("name").String(row.Name);
        w.Key("label").String(row.Label);
        w.Key("sensitive").Bool(row.Sensitive);
        w.Key("custom").Bool(row.Custom);
        // Privacy is an enumeration, narrowed here to a yes or no: every value other than Removes
        // is written as false.
        w.Key("privacy").Bool(row.Privacy == scanner::PrivacyClean::Removes);
        w.EndObject();
    }
    w.EndArray();
    w.Key("profiles").BeginArray();
    for (const auto& profile : Profiles()) {
        w.BeginObject();
        w.Key("name").String(profile.Name);
        w.Key("label").String(profile.Label);
        w.Key("description").String(profile.Description);
        w.EndObject();
    }
    w.EndArray();
    // The key must come right before the call, since the helper supplies only the value.
    w.Key("statuses");
    writeNamed(w, FileStatuses());
    w.Key("texts").BeginObject().Key("inspectOnly").String(kInspectOnlyText).EndObject();
    w.EndObject();
    return w.Take();
}

}  // namespace nimbrel::app
