#include "app/page.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "app/added.hpp"
#include "model/json_records.hpp"

namespace nimbrel::app {

namespace {

std::string jsonText(const std::string& text) {
    model::JsonWriter w;
    w.String(text);
    return w.Take();
}

// "cannot read PATH: REASON" for each path that is not there to be added (or
// cannot be looked at): the add passes over such a path, and a path named on
// the command line would otherwise vanish without a word.
FolderErrors missingPaths(const std::vector<std::string>& paths) {
    FolderErrors messages;
    for (const auto& path : paths) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) messages.push_back("cannot read " + path + ": " + std::strerror(errno));
    }
    return messages;
}

}  // namespace

Observer Page::pageEvents() {
    Shell* shell = &shell_;
    return {
        .AddProgress =
            [shell](int64_t done, int64_t total) {
                shell->Emit("files:progress",
                            {"{\"done\":" + std::to_string(done) + ",\"total\":" + std::to_string(total) + "}"});
            },
        .CleanProgress =
            [shell](const model::CleanProgress& progress) { shell->Emit("clean:progress", {model::ToJson(progress)}); },
        .CleanDone =
            [shell](const std::vector<model::CleanFileResult>& results) {
                shell->Emit("clean:done", {model::ToJson(results)});
            },
        .Notice = [shell](const std::string& text) { shell->Emit("clean:notice", {jsonText(text)}); },
    };
}

void Page::startup(Context ctx) {
    app_.startup(pageEvents(), ctx);
    shell_.OnFileDrop([this](int, int, const std::vector<std::string>& paths) { addDropped(paths); });
}

void Page::addDropped(const std::vector<std::string>& paths) {
    FolderErrors missing = missingPaths(paths);
    FolderErrors folderErrors;
    int64_t alreadyListed = 0;
    auto added = app_.AddPaths(paths, &folderErrors, &alreadyListed);
    folderErrors.insert(folderErrors.begin(), missing.begin(), missing.end());
    // The records as a list, as ever; in the object form of an add's answer
    // only when some paths were queued already.
    const std::string records = !added              ? "null"
                                : alreadyListed > 0 ? AddedJson(*added, folderErrors, alreadyListed)
                                                    : model::ToJson(*added);
    std::vector<std::string> items = {records, jsonText(added ? "" : added.message())};
    // A third item only when a path or a folder could not be read, so
    // listeners of the two-item form see no change.
    if (!folderErrors.empty()) items.push_back(model::ToJson(std::optional(folderErrors)));
    shell_.Emit("files:added", items);
}

Result<FileList> Page::addChosen(const Result<std::vector<std::string>>& chosen, FolderErrors* folderErrors,
                                 int64_t* alreadyListed) {
    if (!chosen) return chosen.error();
    if (chosen->empty()) return FileList{};
    return app_.AddPaths(*chosen, folderErrors, alreadyListed);
}

Result<FileList> Page::AddFilesDialog(FolderErrors* folderErrors, int64_t* alreadyListed) {
    return addChosen(shell_.OpenFilesDialog("Add files"), folderErrors, alreadyListed);
}

Result<FileList> Page::AddFolderDialog(FolderErrors* folderErrors, int64_t* alreadyListed) {
    auto folder = shell_.OpenFolderDialog("Add folder");
    if (!folder) return folder.error();
    if (folder->empty()) return FileList{};
    return addChosen(std::vector<std::string>{*folder}, folderErrors, alreadyListed);
}

Result<std::string> Page::SelectOutputFolder() { return shell_.OpenFolderDialog("Select output folder"); }

Status Page::OpenOutputFolder(const std::string& path) {
    // The path comes from the page: only an existing folder, by absolute
    // path, ever reaches the file manager.
    struct stat st {};
    if (path.empty() || path[0] != '/') return MakeError("cannot open folder \"" + path + "\": not an absolute path");
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return MakeError("cannot open folder \"" + path + "\": no such folder");
    if (Status shown = shell_.ShowFolder(path); !shown)
        return MakeError("cannot open folder \"" + path + "\": " + shown.message());
    return {};
}

Result<std::string> Page::exportReport(const SaveDialogOptions& dialog, Status (App::*write)(const std::string&)) {
    auto path = shell_.SaveFileDialog(dialog);
    if (!path) return path.error();
    if (path->empty()) return std::string();
    if (Status st = (app_.*write)(*path); !st) return st.error();
    return *path;
}

Result<std::string> Page::ExportMetadataCSV() {
    return exportReport({"Export metadata report", "nimbrel-report.csv", {{"CSV (*.csv)", "*.csv"}}},
                        &App::WriteMetadataCSV);
}

Result<std::string> Page::ExportPrivacyReportJSON() {
    return exportReport({"Export privacy report", "nimbrel-privacy-report.json", {{"JSON (*.json)", "*.json"}}},
                        &App::WritePrivacyReportJSON);
}

}  // namespace nimbrel::app
