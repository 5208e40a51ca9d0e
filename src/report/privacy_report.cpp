/*
 * Builds the report as one string and passes it to the sink in a single call. The public function
 * only supplies the current time; the text builder takes the time as an argument and writes the
 * header fields, then one object per file. Keys and values go in pairs to a single JsonWriter,
 * whose text is taken once the outer object is closed.
 */
#include "report/privacy_report.hpp"

#include <cstdio>
#include <cstdlib>

#include "model/json_records.hpp"
#include "model/json_writer.hpp"

namespace nimbrel::report {

namespace {

void writeFile(model::JsonWriter& w, const model::FileEntry& file) {
    w.BeginObject();
    // The errors lead, so a failed file reads as one at a glance.
    if (!file.Error.empty()) w.Key("error").String(file.Error);
    if (!file.ReadWarning.empty()) w.Key("readWarning").String(file.ReadWarning);
    if (!file.CleanError.empty()) w.Key("cleanError").String(file.CleanError);
    w.Key("path").String(file.Path);
    w.Key("status").String(file.Status);
    w.Key("metadataCount").Int(file.MetadataCount());
    w.Key("sensitiveCategories");
    model::Write(w, file.Sensitive);
    w.Key("metadata");
    model::Write(w, file.Metadata);
    w.EndObject();
}

}  // namespace

std::string detail::FormatGeneratedAt(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string out = text;
    // tm_gmtoff counts seconds east of UTC, so zones to the west give a negative number.
    const long offsetMinutes = local.tm_gmtoff / 60;
    if (offsetMinutes == 0) return out + "Z";
    // The sign is printed apart from the digits: -12600 seconds make -210 minutes and come out as
    // -03:30, where dividing -210 itself would put a second minus before the minutes.
    const long magnitude = std::labs(offsetMinutes);
    std::snprintf(text, sizeof text, "%c%02ld:%02ld", offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return out + text;
}

std::string detail::PrivacyReportText(const std::vector<model::FileEntryPtr>& files, std::time_t when) {
    model::JsonWriter w(true);
    w.BeginObject();
    w.Key("generatedAt").String(FormatGeneratedAt(when));
    w.Key("fileCount").Int(static_cast<int64_t>(files.size()));
    w.Key("files");
    if (files.empty()) {
        // An empty queue gives null, not an empty array.
        w.Null();
    } else {
        w.BeginArray();
        for (const auto& file : files) writeFile(w, *file);
        w.EndArray();
    }
    w.EndObject();
    std::string text = w.Take();
    text += '\n';
    return text;
}

Status WritePrivacyReportJson(const std::vector<model::FileEntryPtr>& files, const ByteSink& out) {
    return out(detail::PrivacyReportText(files, std::time(nullptr)));
}

}  // namespace nimbrel::report
