/*
 * Maps the records to JSON and two of them back. A record's Write emits one object through
 * JsonWriter and passes nested records and lists to the other overloads. Read goes the other way
 * by binding keys to the fields of a record the caller already has, so whatever the JSON lacks
 * stays as it was. In compact output, lists of shared file records and progress events reuse the
 * text kept with each record; indented output writes those records out again, since the kept text
 * is compact.
 */
#include "model/json_records.hpp"

namespace nimbrel::model {

namespace {

using detail::Field;
using detail::ReadObject;

// An empty string leaves out the key altogether, so an empty field shows as a missing key rather
// than as "".
void textLeftOut(JsonWriter& w, std::string_view key, const std::string& value) {
    if (!value.empty()) w.Key(key).String(value);
}

}  // namespace

void Write(JsonWriter& w, const MetadataEntry& e) {
    w.BeginObject();
    w.Key("group").String(e.Group);
    w.Key("tag").String(e.Tag);
    w.Key("label").String(e.Label);
    w.Key("value").String(e.Value);
    w.Key("category").String(e.Category);
    w.Key("sensitive").Bool(e.Sensitive);
    w.Key("removable").Bool(e.Removable);
    w.EndObject();
}

void Write(JsonWriter& w, const FileEntry& e) {
    w.BeginObject();
    w.Key("id").String(e.Id);
    w.Key("path").String(e.Path);
    w.Key("name").String(e.Name);
    w.Key("ext").String(e.Ext);
    w.Key("size").Int(e.Size);
    w.Key("status").String(e.Status);
    textLeftOut(w, "error", e.Error);
    textLeftOut(w, "readWarning", e.ReadWarning);
    w.Key("writable").Bool(e.Writable);
    textLeftOut(w, "inspectOnlyReason", e.InspectOnlyReason);
    // The key is written even when the list is absent: the value is then null, while an empty list
    // gives [], so the two stay distinct.
    w.Key("metadata");
    Write(w, e.Metadata);
    w.Key("sensitiveCategories");
    Write(w, e.Sensitive);
    textLeftOut(w, "cleanedPath", e.CleanedPath);
    textLeftOut(w, "cleanError", e.CleanError);
    if (e.CleanCancelled) w.Key("cleanCancelled").Bool(true);
    // The optional is tested, not the number in it, so a count of 0 is still written.
    if (e.MetadataBefore) w.Key("metadataBefore").Int(*e.MetadataBefore);
    // Unlike "metadata" above, an absent list drops the key here. An empty one is still written as
    // [].
    if (e.Removed) {
        w.Key("removed");
        Write(w, e.Removed);
    }
    w.EndObject();
}

void Write(JsonWriter& w, const CleanRequest& r) {
    w.BeginObject();
    w.Key("fileIds");
    Write(w, r.FileIds);
    w.Key("profile").String(r.Profile);
    // Absent and empty lists both drop the key, so an empty list written and read into a fresh
    // request comes back absent.
    if (r.CustomCategories && !r.CustomCategories->empty()) {
        w.Key("customCategories");
        Write(w, r.CustomCategories);
    }
    w.Key("outputFolder").String(r.OutputFolder);
    w.Key("suffix").String(r.Suffix);
    w.Key("replaceOriginal").Bool(r.ReplaceOriginal);
    w.Key("preserveTimestamps").Bool(r.PreserveTimestamps);
    w.Key("keepBackups").Bool(r.KeepBackups);
    w.EndObject();
}

void Write(JsonWriter& w, const CleanFileResult& r) {
    w.BeginObject();
    w.Key("fileId").String(r.FileId);
    w.Key("path").String(r.Path);
    w.Key("success").Bool(r.Success);
    textLeftOut(w, "error", r.Error);
    if (r.Cancelled) w.Key("cancelled").Bool(true);
    textLeftOut(w, "outputPath", r.OutputPath);
    textLeftOut(w, "backupPath", r.BackupPath);
    w.Key("beforeCount").Int(r.BeforeCount);
    // Nothing written, nothing counted after.
    if (!r.OutputPath.empty()) w.Key("afterCount").Int(r.AfterCount);
    // As with the custom categories of a request, an empty list looks the same as an absent one in
    // the output.
    if (r.Remaining && !r.Remaining->empty()) {
        w.Key("remaining");
        Write(w, r.Remaining);
    }
    // The shared record is written out field by field here rather than from its kept text, which
    // works for both layouts.
    if (r.Inspection) {
        w.Key("inspection");
        Write(w, *r.Inspection);
    }
    w.EndObject();
}

void Write(JsonWriter& w, const Settings& s) {
    w.BeginObject();
    w.Key("defaultProfile").String(s.DefaultProfile);
    w.Key("outputFolder").String(s.OutputFolder);
    w.Key("suffix").String(s.Suffix);
    w.Key("replaceOriginal").Bool(s.ReplaceOriginal);
    w.Key("preserveTimestamps").Bool(s.PreserveTimestamps);
    w.Key("keepBackups").Bool(s.KeepBackups);
    w.Key("lastOutputFolder").String(s.LastOutputFolder);
    w.EndObject();
}

void Write(JsonWriter& w, const EngineStatus& s) {
    w.BeginObject();
    w.Key("ready").Bool(s.Ready);
    textLeftOut(w, "path", s.Path);
    textLeftOut(w, "version", s.Version);
    textLeftOut(w, "error", s.Error);
    w.EndObject();
}

void Write(JsonWriter& w, const CleanProgress& p) {
    w.BeginObject();
    w.Key("index").Int(p.Index);
    w.Key("total").Int(p.Total);
    w.Key("result");
    Write(w, p.Result);
    w.Key("file");
    // "file" is always present, with null for a row that is gone. The kept text goes only into a
    // compact writer, as Raw would put it on one line in the middle of an indented document.
    if (!p.File)
        w.Null();
    else if (w.Indented())
        Write(w, *p.File);
    else
        w.Raw(p.File->Text.Get([&p] { return ToJson(*p.File); }));
    w.EndObject();
}

void Write(JsonWriter& w, const std::optional<std::vector<MetadataEntry>>& list) {
    if (!list) {
        w.Null();
        return;
    }
    w.BeginArray();
    for (const auto& e : *list) Write(w, e);
    w.EndArray();
}

void Write(JsonWriter& w, const std::optional<std::vector<std::string>>& list) {
    if (!list) {
        w.Null();
        return;
    }
    w.BeginArray();
    for (const auto& s : *list) w.String(s);
    w.EndArray();
}

void Write(JsonWriter& w, const std::vector<FileEntryPtr>& list) {
    // Indented output cannot use the kept texts, so each record is written through its own
    // overload.
    if (w.Indented()) {
        w.BeginArray();
        for (const auto& e : list) Write(w, *e);
        w.EndArray();
        return;
    }
    // Shared records never change: each one's text is written once and kept.
    std::vector<const std::string*> texts;
    texts.reserve(list.size());
    // Two bytes for the brackets, then one more per record for its comma. Texts of 10 and 20 bytes
    // reserve 2 + 11 + 21 = 34, one more than the 33 written, since the last record has no comma.
    size_t size = 2;
    for (const auto& e : list) {
        // Pointers are enough: the list keeps its records alive, and a text once kept does not
        // change. ToJson runs only for a record that has no text yet.
        texts.push_back(&e->Text.Get([&e] { return ToJson(*e); }));
        size += texts.back()->size() + 1;
    }
    w.Reserve(size);
    w.BeginArray();
    for (const auto* text : texts) w.Raw(*text);
    w.EndArray();
}

void Write(JsonWriter& w, const std::optional<std::vector<FileEntryPtr>>& list) {
    if (!list) {
        w.Null();
        return;
    }
    Write(w, *list);
}

void Write(JsonWriter& w, const std::vector<CleanFileResult>& list) {
    w.BeginArray();
    for (const auto& r : list) Write(w, r);
    w.EndArray();
}

// Shares the field list with the compact form through the same Write, so the two differ only in
// white space.
std::string SettingsFileText(const Settings& s) {
    JsonWriter w(true);
    Write(w, s);
    return w.Take();
}

// The readers hold references into `out`, so the table must not outlive this call. A missing
// "keepBackups" leaves a fresh request at its default, true. After an error `out` may be partly
// filled.
Status Read(const Json& value, CleanRequest& out) {
    return ReadObject(value, "clean request",
                      {Field("fileIds", out.FileIds), Field("profile", out.Profile),
                       Field("customCategories", out.CustomCategories), Field("outputFolder", out.OutputFolder),
                       Field("suffix", out.Suffix), Field("replaceOriginal", out.ReplaceOriginal),
                       Field("preserveTimestamps", out.PreserveTimestamps), Field("keepBackups", out.KeepBackups)});
}

// Keys that are missing keep what `out` held before: read over DefaultSettings(), a text without
// "suffix" still gives "_clean".
Status Read(const Json& value, Settings& out) {
    return ReadObject(value, "settings",
                      {Field("defaultProfile", out.DefaultProfile), Field("outputFolder", out.OutputFolder),
                       Field("suffix", out.Suffix), Field("replaceOriginal", out.ReplaceOriginal),
                       Field("preserveTimestamps", out.PreserveTimestamps), Field("keepBackups", out.KeepBackups),
                       Field("lastOutputFolder", out.LastOutputFolder)});
}

}  // namespace nimbrel::model
