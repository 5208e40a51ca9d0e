#pragma once
// JSON shapes of the shared records: keys in field order, with their empty forms.
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "model/json_read.hpp"
#include "model/json_writer.hpp"
#include "model/records.hpp"

namespace nimbrel::model {

void Write(JsonWriter& w, const MetadataEntry& e);
void Write(JsonWriter& w, const FileEntry& e);
void Write(JsonWriter& w, const CleanRequest& r);
void Write(JsonWriter& w, const CleanFileResult& r);
void Write(JsonWriter& w, const Settings& s);
void Write(JsonWriter& w, const EngineStatus& s);
void Write(JsonWriter& w, const CleanProgress& p);

// A list written as null when absent.
void Write(JsonWriter& w, const std::optional<std::vector<MetadataEntry>>& list);
void Write(JsonWriter& w, const std::optional<std::vector<std::string>>& list);
void Write(JsonWriter& w, const std::optional<std::vector<FileEntryPtr>>& list);
void Write(JsonWriter& w, const std::vector<FileEntryPtr>& list);
void Write(JsonWriter& w, const std::vector<CleanFileResult>& list);

template <class T>
std::string ToJson(const T& value) {
    JsonWriter w;
    Write(w, value);
    return w.Take();
}

// The settings file's layout: two-space indent, no trailing line break.
std::string SettingsFileText(const Settings& s);

Status Read(const Json& value, CleanRequest& out);
Status Read(const Json& value, Settings& out);

}  // namespace nimbrel::model
