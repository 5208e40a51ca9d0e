#include "app/added.hpp"

#include "model/json_records.hpp"

namespace nimbrel::app {

std::string AddedJson(const FileList& files, const FolderErrors& folderErrors, int64_t alreadyListed) {
    if (folderErrors.empty() && alreadyListed <= 0) return model::ToJson(files);
    model::JsonWriter w;
    w.BeginObject().Key("files").Raw(model::ToJson(files));
    if (!folderErrors.empty()) w.Key("folderErrors").Raw(model::ToJson(std::optional(folderErrors)));
    if (alreadyListed > 0) w.Key("alreadyListed").Int(alreadyListed);
    w.EndObject();
    return w.Take();
}

}  // namespace nimbrel::app
