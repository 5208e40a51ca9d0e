#include "app/page.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "app/added.hpp"
#include "app/finish_text.hpp"
#include "model/json_records.hpp"

namespace nimbrel::app {

namespace {

// "cannot read PATH: REASON" for each path that is not there to be added (or
// cannot be looked at): the add passes over such a path, and a path named on
// the command line would otherwise vanish without a word.
std::vector<std::string> missingPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> messages;
    for (const auto& path : paths) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) messages.push_back("cannot read " + path + ": " + std::strerror(errno));
    }
    return messages;
}

// The notices of the batch under way, which its finish line ends with.
// Shared by the observer's functions alone: the service may call them while
// the page adapter is being destroyed.
class BatchNotices {
public:
    void Add(const std::string& text) {
        std::lock_guard lock(mu_);
        texts_.push_back(text);
    }
    std::vector<std::string> Take() {
        std::lock_guard lock(mu_);
        return std::exchange(texts_, {});
    }

private:
    std::mutex mu_;
    std::vector<std::string> texts_;
};

// {"results": [...], "text": FINISH LINE, "copiesFolder": FOLDER or "", "backups": N,
//  "total": N, "cleaned": N, "cancelled": N, "failures": [{"id", "name", "reason"}...]}
std::string cleanDoneJson(const FinishedBatch& batch, const std::vector<std::string>& notices) {
    const BatchSummary& summary = batch.Summary;
    model::JsonWriter w;
    w.BeginObject();
    w.Key("results").Raw(model::ToJson(batch.Results));
    w.Key("text").String(FinishText(summary, notices));
    w.Key("copiesFolder").String(summary.CopiesFolder);
    w.Key("backups").Int(summary.Backups);
    w.Key("total").Int(summary.Total);
    w.Key("cleaned").Int(summary.Succeeded);
    w.Key("cancelled").Int(summary.Cancelled);
    w.Key("failures").BeginArray();
    for (const auto& failure : summary.Failures) {
        w.BeginObject();
        w.Key("id").String(failure.Id);
        w.Key("name").String(failure.Name);
        w.Key("reason").String(failure.Error);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return w.Take();
}

}  // namespace

Observer Page::pageEvents() {
    Shell* shell = &shell_;
    auto notices = std::make_shared<BatchNotices>();
    return {
        .AddProgress =
            [shell](int64_t done, int64_t total, const std::vector<model::FileEntryPtr>& rows) {
                model::JsonWriter w;
                w.BeginObject().Key("done").Int(done).Key("total").Int(total);
                w.Key("files").Raw(model::ToJson(rows));
                w.EndObject();
                shell->Emit("files:progress", {w.Take()});
            },
        .CleanProgress =
            [shell](const model::CleanProgress& progress) { shell->Emit("clean:progress", {model::ToJson(progress)}); },
        .CleanDone =
            [shell, notices](const FinishedBatch& batch) {
                shell->Emit("clean:done", {cleanDoneJson(batch, notices->Take())});
            },
        .Notice = [notices](const std::string& text) { notices->Add(text); },
    };
}

void Page::Startup(Context ctx) {
    app_.Startup(pageEvents(), ctx);
    shell_.OnFileDrop([this](int, int, const std::vector<std::string>& paths) { addDropped(paths); });
}

void Page::addDropped(const std::vector<std::string>& paths) {
    std::vector<std::string> missing = missingPaths(paths);
    auto added = app_.AddPaths(paths);
    Added answer = added ? std::move(*added) : Added{};
    answer.FolderErrors.insert(answer.FolderErrors.begin(), missing.begin(), missing.end());
    shell_.Emit("files:added", {AddedEventJson(answer, added ? "" : added.message())});
}

Result<Added> Page::addChosen(const Result<std::vector<std::string>>& chosen) {
    if (!chosen) return chosen.error();
    if (chosen->empty()) return Added{};
    return app_.AddPaths(*chosen);
}

Result<Added> Page::AddFilesDialog() { return addChosen(shell_.OpenFilesDialog("Add files")); }

Result<Added> Page::AddFolderDialog() {
    auto folder = shell_.OpenFolderDialog("Add folder", "");
    if (!folder) return folder.error();
    if (folder->empty()) return Added{};
    return addChosen(std::vector<std::string>{*folder});
}

Result<std::string> Page::SelectOutputFolder(const std::string& startFolder) {
    // The chooser opens in the folder the page names only when it is one: a
    // name from the page is never more than a place to start.
    struct stat st {};
    const bool usable =
        !startFolder.empty() && startFolder[0] == '/' && ::stat(startFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return shell_.OpenFolderDialog("Select output folder", usable ? startFolder : std::string());
}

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

Result<std::string> Page::ExportMetadataCsv() {
    return exportReport({"Export metadata report", "nimbrel-report.csv", {{"CSV (*.csv)", "*.csv"}}},
                        &App::WriteMetadataCsv);
}

Result<std::string> Page::ExportPrivacyReportJson() {
    return exportReport({"Export privacy report", "nimbrel-privacy-report.json", {{"JSON (*.json)", "*.json"}}},
                        &App::WritePrivacyReportJson);
}

}  // namespace nimbrel::app
