/*
 * Writes an add's outcome as JSON for two uses, with one helper putting the shared keys into an
 * object the caller has already opened and must close.
 */
#include "app/added.hpp"

#include "model/json_records.hpp"

namespace nimbrel::app {

namespace {

void writeAdded(model::JsonWriter& w, const Added& added) {
    w.Key("files").Raw(model::ToJson(added.Files));
    // The optional always holds a list here, even when no folder failed.
    w.Key("folderErrors").Raw(model::ToJson(std::optional(added.FolderErrors)));
    w.Key("alreadyListed").Int(added.AlreadyListed);
}

}  // namespace

std::string AddedJson(const Added& added) {
    model::JsonWriter w;
    w.BeginObject();
    writeAdded(w, added);
    w.EndObject();
    return w.Take();
}

std::string AddedEventJson(const Added& added, const std::string& error) {
    model::JsonWriter w;
    w.BeginObject();
    writeAdded(w, added);
    w.Key("error").String(error);
    w.EndObject();
    return w.Take();
}

}  // namespace nimbrel::app
