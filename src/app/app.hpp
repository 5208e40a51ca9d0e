#pragma once
// The service: engine status, the file queue, the cleaning job, settings and
// reports, in the records' own types. The window reaches it through the page
// adapter (app/page.hpp), the command line calls it directly.
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/backups.hpp"
#include "app/observer.hpp"
#include "base/atomic_file.hpp"
#include "base/context.hpp"
#include "base/result.hpp"
#include "cleaner/clean.hpp"
#include "exiftool/runner.hpp"
#include "model/records.hpp"
#include "scanner/scan.hpp"

namespace nimbrel::app {

// What an add did.
struct Added {
    // The rows added, in walk order.
    std::vector<model::FileEntryPtr> Files;
    // "cannot read folder PATH: REASON", one per folder the add could not
    // read. They are no failure of the add: what could be read is queued all
    // the same.
    std::vector<std::string> FolderErrors;
    // How many paths a row had already (or came twice): they get no second row.
    int64_t AlreadyListed = 0;
};

// What DeleteBackups did: the backups deleted, and "cannot delete backup
// PATH: REASON" for each one left in place.
struct DeletedBackups {
    std::vector<std::string> Deleted;
    std::vector<std::string> Failures;
};

class App {
public:
    App();
    // Cancels a running batch and waits for its job to end.
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Start-up, run once before any other call (the window runs it on a
    // background thread: finding ExifTool takes a moment). The observer hears
    // of adds and batches under way; work stops when `ctx` is cancelled.
    void Startup(Observer observer, Context ctx);

    model::EngineStatus GetEngineStatus();
    // Queues the files and every supported file under the folders, read in parallel.
    Result<Added> AddPaths(const std::vector<std::string>& paths);
    std::vector<model::FileEntryPtr> GetFiles();
    // The queued row of that id, or null.
    model::FileEntryPtr FindFile(const std::string& id);
    void RemoveFiles(const std::vector<std::string>& ids);
    void ClearFiles();
    // Starts a batch in the background: the observer hears of each file and of the end.
    Status StartClean(const model::CleanRequest& request);
    // Cancels the running batch and every add under way.
    void CancelClean();
    // Deletes the backups the last finished clean left beside its files, and
    // nothing else: a path that is no longer the regular file the clean made
    // (a link, a folder, another file) is refused. A clean's backups are
    // offered once: a second call, or a clean started since, finds none.
    DeletedBackups DeleteBackups();
    model::Settings GetSettings();
    Status SaveSettings(const model::Settings& settings);
    // The queue as the reports list it: by name, byte order, ties in queue order.
    std::vector<model::FileEntryPtr> SortedFiles();
    // The queue's reports, written atomically to `path`.
    Status WriteMetadataCsv(const std::string& path);
    Status WritePrivacyReportJson(const std::string& path);

private:
    // Everything start-up produces, published at once so that an overlapping
    // call sees none or all of it.
    struct EngineSet {
        nimbrel::app::Observer Observer;
        Context Ctx = Context::Background();
        std::optional<exiftool::Runner> Runner;
        std::optional<scanner::Engine> Scanner;
        std::optional<cleaner::Engine> Cleaner;
        std::string EngineErr;
    };
    std::shared_ptr<const EngineSet> engines() const;
    using ReportWriter = std::function<Status(const std::vector<model::FileEntryPtr>&, const ByteSink&)>;
    Status writeReport(const std::string& path, const ReportWriter& write);
    std::string newId();  // only with mu_ held
    // The one place a clean's result changes its row: the row becomes the
    // cleaned file's record, or keeps why the clean failed. Answers the row as
    // it now stands, or null when the file is no longer queued.
    model::FileEntryPtr applyCleanResult(const model::CleanFileResult& result);
    void runJob(std::shared_ptr<const EngineSet> engines, model::CleanRequest request,
                std::vector<model::FileEntryPtr> entries, Context batch, std::function<void()> cancel);
    std::vector<model::FileEntryPtr> listLocked() const;
    // Keeps the paths that no row has, nor an earlier one of `paths`; the
    // count of the others is added to `listed`. Only with mu_ held.
    std::vector<size_t> unlistedLocked(const std::vector<std::string>& paths, int64_t& listed) const;
    // The row goes at the end of the queue. Only with mu_ held.
    void queueLocked(const model::FileEntryPtr& row);
    // A row of that path left the queue or names another file now. Only with mu_ held.
    void unlistLocked(const std::string& path);

    mutable std::mutex startupMu_;
    std::shared_ptr<const EngineSet> engines_;

    std::mutex mu_;  // the queue and the job state
    std::map<std::string, model::FileEntryPtr> files_;
    std::vector<std::string> order_;
    // How many rows have each path, as ListedPath spells it.
    std::unordered_map<std::string, int> listed_;
    int64_t nextId_ = 0;
    bool cleaning_ = false;
    std::function<void()> cancel_;
    // The adds under way, each cancelled by CancelClean too.
    std::map<int64_t, std::function<void()>> addCancels_;
    int64_t nextAdd_ = 0;
    // The backups of the last finished clean, until DeleteBackups takes them.
    std::vector<KeptBackup> backups_;

    std::mutex jobsMu_;
    std::condition_variable jobsDone_;
    int activeJobs_ = 0;
};

}  // namespace nimbrel::app
