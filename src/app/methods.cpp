/*
 * Dispatches page calls by name through a fixed table of handlers. CallMethod finds the entry,
 * parses the arguments and checks their number; the handler then converts them to typed values,
 * calls the App or Page and encodes the answer as JSON text. An error at any step returns at once,
 * so a handler never runs on a malformed argument list. The table is the single source for both
 * dispatch and the list of names.
 */
#include "app/methods.hpp"

#include <functional>
#include <map>

#include "app/added.hpp"
#include "app/catalog.hpp"
#include "model/json_records.hpp"
#include "settings/check.hpp"

namespace nimbrel::app {

namespace {

using model::Json;
using Args = std::vector<Json>;
using Handler = std::function<Result<std::string>(Page&, const Args&)>;

// Arity is the exact argument count. CallMethod enforces it before Call runs, which is why
// handlers index args[0] without a size check; a handler that reads more arguments needs its Arity
// raised with it.
struct Method {
    size_t Arity;
    Handler Call;
};

template <class T>
std::string json(const T& value) {
    return model::ToJson(value);
}

// An answer must be JSON text, so a plain string such as a path has to be quoted and escaped by
// the writer before it is returned.
std::string jsonString(const std::string& text) {
    model::JsonWriter w;
    w.String(text);
    return w.Take();
}

Result<std::string> fromAdded(const Result<Added>& r) {
    if (!r) return r.error();
    return AddedJson(*r);
}

// An empty text stays a success and becomes the JSON string "", which is how a cancelled dialog
// reaches the page.
Result<std::string> fromText(const Result<std::string>& r) {
    if (!r) return r.error();
    return jsonString(*r);
}

Result<std::string> fromStatus(const Status& st) {
    if (!st) return st.error();
    return std::string("null");
}

// Reading into an optional separates an absent list from a wrong type: when the read succeeds but
// leaves it unset, the caller gets an empty list, not an error.
Result<std::vector<std::string>> textList(const Json& value) {
    std::optional<std::vector<std::string>> list;
    if (Status st = model::ReadValue(value, "argument 1", list); !st) return st.error();
    return list.value_or(std::vector<std::string>{});
}

// {"deleted": [PATH...], "failures": [MESSAGE...]}
std::string deletedJson(const DeletedBackups& d) {
    model::JsonWriter w;
    w.BeginObject().Key("deleted").Raw(json(std::optional(d.Deleted)));
    w.Key("failures").Raw(json(std::optional(d.Failures)));
    w.EndObject();
    return w.Take();
}

// Built on the first call and constant afterwards. The handlers capture nothing and receive the
// Page with each call, so one table serves any Page. std::less<> lets find take a string_view
// without building a std::string.
const std::map<std::string, Method, std::less<>>& table() {
    static const std::map<std::string, Method, std::less<>> kMethods = {
        {"GetEngineStatus",
         {0, [](Page& p, const Args&) -> Result<std::string> { return json(p.app().GetEngineStatus()); }}},
        {"GetCatalog", {0, [](Page&, const Args&) -> Result<std::string> { return CatalogJson(); }}},
        {"AddFilesDialog", {0, [](Page& p, const Args&) { return fromAdded(p.AddFilesDialog()); }}},
        {"AddFolderDialog", {0, [](Page& p, const Args&) { return fromAdded(p.AddFolderDialog()); }}},
        {"AddPaths",
         {1,
          [](Page& p, const Args& args) -> Result<std::string> {
              // The list is itself one argument, so the call's array is nested: [["/a", "/b"]] has
              // size 1 and matches the arity.
              auto paths = textList(args[0]);
              if (!paths) return paths.error();
              return fromAdded(p.app().AddPaths(*paths));
          }}},
        {"GetFiles", {0, [](Page& p, const Args&) -> Result<std::string> { return json(p.app().GetFiles()); }}},
        {"RemoveFiles",
         {1,
          [](Page& p, const Args& args) -> Result<std::string> {
              auto ids = textList(args[0]);
              if (!ids) return ids.error();
              p.app().RemoveFiles(*ids);
              return std::string("null");
          }}},
        {"ClearFiles",
         {0,
          [](Page& p, const Args&) -> Result<std::string> {
              p.app().ClearFiles();
              return std::string("null");
          }}},
        {"StartClean",
         {1,
          [](Page& p, const Args& args) -> Result<std::string> {
              model::CleanRequest request;
              if (Status st = model::Read(args[0], request); !st) return st.error();
              // The answer carries only the status of the start; the results reach the page
              // through the "clean:done" event.
              return fromStatus(p.app().StartClean(request));
          }}},
        {"CancelClean",
         {0,
          [](Page& p, const Args&) -> Result<std::string> {
              p.app().CancelClean();
              return std::string("null");
          }}},
        {"DeleteBackups",
         {0, [](Page& p, const Args&) -> Result<std::string> { return deletedJson(p.app().DeleteBackups()); }}},
        {"SelectOutputFolder",
         {1,
          [](Page& p, const Args& args) -> Result<std::string> {
              std::string start;
              if (Status st = model::ReadValue(args[0], "argument 1", start); !st) return st.error();
              // The text is passed on unchecked here, because Page::SelectOutputFolder decides
              // whether it can serve as a starting folder.
              return fromText(p.SelectOutputFolder(start));
          }}},
        {"OpenOutputFolder",
         {1,
          [](Page& p, const Args& args) -> Result<std::string> {
              std::string path;
              if (Status st = model::ReadValue(args[0], "argument 1", path); !st) return st.error();
              return fromStatus(p.OpenOutputFolder(path));
          }}},
        // "" when the suffix may be saved, else why not, as SaveSettings words it.
        {"CheckSuffix",
         {1,
          [](Page&, const Args& args) -> Result<std::string> {
              std::string suffix;
              if (Status st = model::ReadValue(args[0], "argument 1", suffix); !st) return st.error();
              // A refused suffix is a successful answer holding the reason, while an argument that
              // cannot be read as a string is an error. The page can thus tell the two apart.
              const Status checked = settings::CheckSuffix(suffix);
              return jsonString(checked.ok() ? std::string() : checked.message());
          }}},
        {"GetSettings", {0, [](Page& p, const Args&) -> Result<std::string> { return json(p.app().GetSettings()); }}},
        {"SaveSettings",
         {1,
          [](Page& p, const Args& args) -> Result<std::string> {
              model::Settings s;
              // Settings that fail to read return here, before SaveSettings is reached.
              if (Status st = model::Read(args[0], s); !st) return st.error();
              return fromStatus(p.app().SaveSettings(s));
          }}},
        {"ExportMetadataCsv", {0, [](Page& p, const Args&) { return fromText(p.ExportMetadataCsv()); }}},
        {"ExportPrivacyReportJson", {0, [](Page& p, const Args&) { return fromText(p.ExportPrivacyReportJson()); }}},
    };
    return kMethods;
}

}  // namespace

// Derived from the table once, so a method added there is listed without further work. The map's
// order makes the names ascend by byte value.
const std::vector<std::string>& MethodNames() {
    static const std::vector<std::string> kNames = [] {
        std::vector<std::string> out;
        for (const auto& [name, method] : table()) out.push_back(name);
        return out;
    }();
    return kNames;
}

Result<std::string> CallMethod(Page& page, std::string_view name, std::string_view argsJson) {
    const auto& methods = table();
    const auto it = methods.find(name);
    // The name is checked before the arguments are parsed, so an unknown method is reported as
    // such even when its arguments are malformed too.
    if (it == methods.end()) return MakeError("unknown method \"" + std::string(name) + "\"");
    // Empty text stands for no arguments. For a method of arity 1 it therefore fails below with
    // "takes 1 argument(s), got 0", not as invalid JSON.
    auto doc = model::ParseJsonText(argsJson.empty() ? "[]" : argsJson);
    if (!doc) return MakeError("arguments of " + std::string(name) + " are not valid JSON: " + doc.message());
    if (!doc->is_array()) return MakeError("arguments of " + std::string(name) + " must be a JSON array");
    // Surplus arguments are refused as well as missing ones: GetFiles called with [1] gives
    // "GetFiles takes 0 argument(s), got 1".
    if (doc->size() != it->second.Arity)
        return MakeError(std::string(name) + " takes " + std::to_string(it->second.Arity) + " argument(s), got " +
                         std::to_string(doc->size()));
    const Args args(doc->begin(), doc->end());
    return it->second.Call(page, args);
}

}  // namespace nimbrel::app
