#pragma once
// The service the page talks to: engine status, the file queue, the cleaning
// job, settings and report exports.
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/shell.hpp"
#include "base/atomic_file.hpp"
#include "base/context.hpp"
#include "base/result.hpp"
#include "cleaner/clean.hpp"
#include "exiftool/runner.hpp"
#include "model/records.hpp"
#include "scanner/scan.hpp"

namespace nimbrel::app {

using FileList = std::optional<std::vector<model::FileEntryPtr>>;  // absent: null
// "cannot read folder PATH: REASON", one per folder an add could not read.
// They are no failure of the add: what could be read is queued all the same.
using FolderErrors = std::vector<std::string>;

class App {
public:
    App();
    // Cancels a running batch and waits for its job to end.
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Start-up hook, run once by the shell on a background thread.
    void startup(Shell* shell, Context ctx);

    // Bound methods.
    model::EngineStatus GetEngineStatus();
    Result<FileList> AddFilesDialog(FolderErrors* folderErrors = nullptr);
    Result<FileList> AddFolderDialog(FolderErrors* folderErrors = nullptr);
    Result<FileList> AddPaths(const std::vector<std::string>& paths, FolderErrors* folderErrors = nullptr);
    std::vector<model::FileEntryPtr> GetFiles();
    void RemoveFiles(const std::vector<std::string>& ids);
    void ClearFiles();
    Status StartClean(const model::CleanRequest& request);
    void CancelClean();
    Result<std::string> SelectOutputFolder();
    Status OpenOutputFolder(const std::string& path);
    model::Settings GetSettings();
    Status SaveSettings(const model::Settings& settings);
    Result<std::string> ExportMetadataCSV();
    Result<std::string> ExportPrivacyReportJSON();

    // Internal operations.
    Result<FileList> addPaths(const std::vector<std::string>& paths, FolderErrors* folderErrors = nullptr);
    std::string newID();  // only with mu_ held
    std::vector<model::FileEntryPtr> sortedFiles();
    void applyCleanResult(const model::CleanFileResult& result);
    void onFileDrop(int x, int y, const std::vector<std::string>& paths);

    // The program that opens a folder in the user's file manager.
    void setFolderOpener(std::string program) { folderOpener_ = std::move(program); }

private:
    // Everything start-up produces, published at once so that an overlapping
    // call sees none or all of it.
    struct Engines {
        Shell* shell = nullptr;
        Context ctx = Context::Background();
        std::optional<exiftool::Runner> runner;
        std::optional<scanner::Engine> scanner;
        std::optional<cleaner::Engine> cleaner;
        std::string engineErr;
    };
    std::shared_ptr<const Engines> engines() const;
    Result<FileList> addChosenPaths(const Result<std::vector<std::string>>& chosen, FolderErrors* folderErrors);
    using ReportWriter = std::function<Status(const std::vector<model::FileEntryPtr>&, const ByteSink&)>;
    Result<std::string> exportReport(const SaveDialogOptions& dialog, const ReportWriter& write);
    void runJob(std::shared_ptr<const Engines> engines, model::CleanRequest request,
                std::vector<model::FileEntryPtr> entries, Context batch, std::function<void()> cancel);
    std::vector<model::FileEntryPtr> listLocked() const;

    mutable std::mutex startupMu_;
    std::shared_ptr<const Engines> engines_;

    std::mutex mu_;  // the queue and the job state
    std::map<std::string, model::FileEntryPtr> files_;
    std::vector<std::string> order_;
    int64_t nextID_ = 0;
    bool cleaning_ = false;
    std::function<void()> cancel_;
    // The adds under way, each cancelled by CancelClean too.
    std::map<int64_t, std::function<void()>> addCancels_;
    int64_t nextAdd_ = 0;

    std::mutex jobsMu_;
    std::condition_variable jobsDone_;
    int activeJobs_ = 0;

    std::string folderOpener_ = "xdg-open";
};

std::unique_ptr<App> NewApp();

}  // namespace nimbrel::app
