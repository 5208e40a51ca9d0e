#include "app/app.hpp"

#include <algorithm>
#include <thread>
#include <unordered_set>
#include <utility>

#include "app/walk.hpp"
#include "base/ordered_delivery.hpp"
#include "base/parallel.hpp"
#include "exiftool/locate.hpp"
#include "exiftool/pool.hpp"
#include "report/csv_report.hpp"
#include "report/privacy_report.hpp"
#include "settings/store.hpp"

namespace nimbrel::app {

using model::FileEntryPtr;

namespace {

Error engineUnavailable(const std::string& engineErr) {
    return MakeError("ExifTool engine is not available: " + engineErr);
}

// Progress of an add, thinned out to about ten reports a second. Each report
// takes the rows read since the last one that now follow on from it in walk
// order: the longest run of read files after those already taken. What a
// report takes is decided under the lock; `deliver` hears the reports after
// it is released, one at a time, in the order decided.
class AddProgress {
public:
    struct Report {
        int64_t Done;
        int64_t Total;
        // Walk positions of the rows taken, in walk order.
        std::vector<size_t> Rows;
    };

    AddProgress(size_t total, std::function<void(const Report&)> deliver)
        : total_(static_cast<int64_t>(total)), read_(total, false), delivery_(std::move(deliver)) {}

    // The file at walk position `at` was read.
    void Finished(size_t at) {
        std::unique_lock lock(mu_);
        read_[at] = true;
        ++done_;
        const auto now = Clock::now();
        if (done_ < total_ && now - last_ < kProgressInterval) return;
        last_ = now;
        Report report{done_, total_, {}};
        for (; next_ < read_.size() && read_[next_]; ++next_) report.Rows.push_back(next_);
        const uint64_t sequence = reports_++;
        lock.unlock();
        delivery_.Deliver(sequence, std::move(report));
    }

    // Once every read has ended. An add cut short ends at what it read, so
    // the last report still reads as done, and takes the rows read after a
    // gap a cancel left.
    void Stopped() {
        std::unique_lock lock(mu_);
        if (done_ >= total_) return;
        Report report{done_, done_, {}};
        for (; next_ < read_.size(); ++next_)
            if (read_[next_]) report.Rows.push_back(next_);
        const uint64_t sequence = reports_++;
        lock.unlock();
        delivery_.Deliver(sequence, std::move(report));
    }

private:
    static constexpr auto kProgressInterval = std::chrono::milliseconds(100);
    const int64_t total_;
    std::vector<bool> read_;
    OrderedDelivery<Report> delivery_;
    std::mutex mu_;
    int64_t done_ = 0;
    size_t next_ = 0;
    uint64_t reports_ = 0;
    Clock::time_point last_ = Clock::now();
};

}  // namespace

App::App() = default;

App::~App() {
    CancelClean();
    std::unique_lock lock(jobsMu_);
    jobsDone_.wait(lock, [this] { return activeJobs_ == 0; });
}

std::shared_ptr<const App::EngineSet> App::engines() const {
    std::lock_guard lock(startupMu_);
    return engines_;
}

void App::Startup(Observer observer, Context ctx) {
    auto engines = std::make_shared<EngineSet>();
    engines->Observer = std::move(observer);
    engines->Ctx = ctx;
    if (auto path = exiftool::Locate(); !path) {
        engines->EngineErr = path.message();
    } else {
        engines->Runner = exiftool::Runner{*path};
        engines->Runner->Processes = std::make_shared<exiftool::Pool>(*path, exiftool::PoolSize());
        engines->Scanner = scanner::Engine{*engines->Runner};
        engines->Cleaner = cleaner::Engine{*engines->Scanner, *engines->Runner};
        engines->Cleaner->Notice = engines->Observer.Notice;
    }
    {
        std::lock_guard lock(startupMu_);
        engines_ = std::move(engines);
    }
}

model::EngineStatus App::GetEngineStatus() {
    const auto e = engines();
    if (!e || !e->Runner) return {.Error = e ? e->EngineErr : ""};
    auto version = e->Runner->Version(e->Ctx);
    if (!version) return {.Path = e->Runner->Path, .Error = version.message()};
    return {true, e->Runner->Path, *version, ""};
}

std::vector<size_t> App::unlistedLocked(const std::vector<std::string>& paths, int64_t& listed) const {
    std::unordered_set<std::string> seen;
    seen.reserve(paths.size());
    std::vector<size_t> kept;
    kept.reserve(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        std::string key = ListedPath(paths[i]);
        if (!listed_.contains(key) && seen.insert(std::move(key)).second)
            kept.push_back(i);
        else
            ++listed;
    }
    return kept;
}

void App::queueLocked(const FileEntryPtr& row) {
    files_[row->Id] = row;
    order_.push_back(row->Id);
    ++listed_[ListedPath(row->Path)];
}

void App::unlistLocked(const std::string& path) {
    const auto it = listed_.find(ListedPath(path));
    if (it != listed_.end() && --it->second == 0) listed_.erase(it);
}

Result<Added> App::AddPaths(const std::vector<std::string>& paths) {
    const auto e = engines();
    if (!e || !e->Scanner) return engineUnavailable(e ? e->EngineErr : "");
    Gathered gathered = GatherCandidates(paths);
    Added added{.FolderErrors = std::move(gathered.FolderErrors)};
    int64_t& listed = added.AlreadyListed;

    // Ids follow the walk; the files are read side by side outside the lock,
    // so the queue never waits behind an inspection, and go in in walk order.
    std::vector<Candidate> candidates;
    std::vector<std::string> ids;
    Context addCtx = Context::Background();
    std::function<void()> cancelAdd;
    int64_t token = 0;
    std::vector<std::string> gatheredPaths;
    gatheredPaths.reserve(gathered.Candidates.size());
    for (const auto& candidate : gathered.Candidates) gatheredPaths.push_back(candidate.Path);
    {
        std::lock_guard lock(mu_);
        for (size_t i : unlistedLocked(gatheredPaths, listed)) candidates.push_back(std::move(gathered.Candidates[i]));
        if (candidates.empty()) return added;
        ids.reserve(candidates.size());
        for (size_t i = 0; i < candidates.size(); ++i) ids.push_back(newId());
        std::tie(addCtx, cancelAdd) = Context::WithCancel(e->Ctx);
        token = ++nextAdd_;
        addCancels_[token] = cancelAdd;
    }
    std::vector<FileEntryPtr> read(candidates.size());
    // Rows join the queue as they are reported, so that whoever hears of a
    // row finds it queued. Another add may have queued the same path since
    // this one began: the check is made again then.
    AddProgress progress(candidates.size(), [&](const AddProgress::Report& report) {
        std::vector<FileEntryPtr> rows;
        {
            std::lock_guard lock(mu_);
            std::vector<std::string> readPaths;
            readPaths.reserve(report.Rows.size());
            for (size_t i : report.Rows) readPaths.push_back(candidates[i].Path);
            for (size_t k : unlistedLocked(readPaths, listed)) {
                const FileEntryPtr& row = read[report.Rows[k]];
                queueLocked(row);
                rows.push_back(row);
            }
        }
        added.Files.insert(added.Files.end(), rows.begin(), rows.end());
        if (e->Observer.AddProgress) e->Observer.AddProgress(report.Done, report.Total, rows);
    });
    const int workers = e->Runner->Processes ? e->Runner->Processes->size() : 1;
    ForEachParallel(addCtx, candidates.size(), workers, [&](size_t i) {
        auto entry = e->Scanner->Scan(addCtx, ids[i], candidates[i].Path);
        if (!candidates[i].InspectOnlyReason.empty()) {
            entry.Writable = false;
            entry.InspectOnlyReason = candidates[i].InspectOnlyReason;
        }
        // A read cut short by Cancel says nothing about the file: it is left out.
        if (addCtx.Cancelled()) return;
        read[i] = std::make_shared<const model::FileEntry>(std::move(entry));
        progress.Finished(i);
    });
    progress.Stopped();

    {
        std::lock_guard lock(mu_);
        addCancels_.erase(token);
    }
    cancelAdd();
    return added;
}

std::string App::newId() { return "f" + std::to_string(++nextId_); }

std::vector<FileEntryPtr> App::listLocked() const {
    std::vector<FileEntryPtr> list;
    list.reserve(order_.size());
    for (const auto& id : order_)
        if (auto it = files_.find(id); it != files_.end()) list.push_back(it->second);
    return list;
}

std::vector<FileEntryPtr> App::GetFiles() {
    std::lock_guard lock(mu_);
    return listLocked();
}

model::FileEntryPtr App::FindFile(const std::string& id) {
    std::lock_guard lock(mu_);
    const auto it = files_.find(id);
    return it != files_.end() ? it->second : nullptr;
}

void App::RemoveFiles(const std::vector<std::string>& ids) {
    std::lock_guard lock(mu_);
    for (const auto& id : ids) {
        const auto it = files_.find(id);
        if (it == files_.end()) continue;
        unlistLocked(it->second->Path);
        files_.erase(it);
    }
    std::erase_if(order_, [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); });
}

void App::ClearFiles() {
    std::lock_guard lock(mu_);
    files_.clear();
    order_.clear();
    listed_.clear();
}

std::vector<FileEntryPtr> App::SortedFiles() {
    std::lock_guard lock(mu_);
    auto list = listLocked();
    std::stable_sort(list.begin(), list.end(),
                     [](const FileEntryPtr& a, const FileEntryPtr& b) { return a->Name < b->Name; });
    return list;
}

// ---- cleaning ----

Status App::StartClean(const model::CleanRequest& request) {
    const auto e = engines();
    if (!e || !e->Cleaner) return engineUnavailable(e ? e->EngineErr : "");
    std::vector<FileEntryPtr> entries;
    Context batch = Context::Background();
    std::function<void()> cancel;
    {
        std::lock_guard lock(mu_);
        if (cleaning_) return MakeError("a cleaning batch is already running");
        for (const auto& id : request.FileIds.value_or(std::vector<std::string>{}))
            if (auto it = files_.find(id); it != files_.end()) entries.push_back(it->second);
        std::tie(batch, cancel) = Context::WithCancel(e->Ctx);
        cancel_ = cancel;
        cleaning_ = true;
        // A new clean replaces the list: the finish line that offered the earlier backups is gone.
        backups_.clear();
    }
    {
        std::lock_guard lock(jobsMu_);
        ++activeJobs_;
    }
    std::thread(&App::runJob, this, e, request, std::move(entries), batch, cancel).detach();
    return {};
}

void App::runJob(std::shared_ptr<const EngineSet> e, model::CleanRequest request, std::vector<FileEntryPtr> entries,
                 Context batch, std::function<void()> cancel) {
    const auto results = e->Cleaner->CleanBatch(
        batch, request, entries, [&](int64_t index, int64_t total, const model::CleanFileResult& result) {
            auto row = applyCleanResult(result);
            if (e->Observer.CleanProgress) e->Observer.CleanProgress({index, total, result, std::move(row)});
        });
    // Recorded before the end is announced, so that the page's first call finds them.
    auto kept = KeptBackups(results);
    {
        std::lock_guard lock(mu_);
        cleaning_ = false;
        cancel_ = nullptr;
        backups_ = std::move(kept);
    }
    if (e->Observer.CleanDone) e->Observer.CleanDone({results, SummariseBatch(request, results, GetFiles())});
    cancel();
    // Last step: after this the App may be destroyed.
    std::lock_guard lock(jobsMu_);
    --activeJobs_;
    jobsDone_.notify_all();
}

FileEntryPtr App::applyCleanResult(const model::CleanFileResult& result) {
    std::lock_guard lock(mu_);
    auto it = files_.find(result.FileId);
    if (it == files_.end()) return nullptr;
    if (result.Inspection) {
        // A copy's row now names the copy: the original may be added again.
        unlistLocked(it->second->Path);
        ++listed_[ListedPath(result.Inspection->Path)];
        it->second = result.Inspection;
    } else if (!result.Success && !result.Error.empty()) {
        auto copy = std::make_shared<model::FileEntry>(*it->second);
        copy->CleanError = result.Error;
        copy->CleanCancelled = result.Cancelled;
        it->second = std::move(copy);
    }
    return it->second;
}

void App::CancelClean() {
    // Cancelling runs GIO's handlers of the contexts: they run after the lock is released.
    std::vector<std::function<void()>> cancels;
    {
        std::lock_guard lock(mu_);
        if (cancel_) cancels.push_back(cancel_);
        for (const auto& [token, cancel] : addCancels_) cancels.push_back(cancel);
    }
    for (const auto& cancel : cancels) cancel();
}

DeletedBackups App::DeleteBackups() {
    std::vector<KeptBackup> backups;
    {
        std::lock_guard lock(mu_);
        backups = std::exchange(backups_, {});
    }
    DeletedBackups answer;
    for (const auto& backup : backups) {
        if (Status st = DeleteBackup(backup); !st)
            answer.Failures.push_back(st.message());
        else
            answer.Deleted.push_back(backup.Path);
    }
    return answer;
}

// ---- settings ----

model::Settings App::GetSettings() {
    auto loaded = settings::Load();
    return loaded.Error.ok() ? loaded.Settings : model::DefaultSettings();
}

Status App::SaveSettings(const model::Settings& s) { return settings::Save(s); }

// ---- reports ----

Status App::writeReport(const std::string& path, const ReportWriter& write) {
    const auto files = SortedFiles();
    // Written beside the chosen file and renamed over it only when complete,
    // so a failed export never destroys what the file held.
    return WriteFileAtomically(path, 0666, [&](const ByteSink& sink) { return write(files, sink); });
}

Status App::WriteMetadataCsv(const std::string& path) { return writeReport(path, report::WriteMetadataCsv); }

Status App::WritePrivacyReportJson(const std::string& path) {
    return writeReport(path, report::WritePrivacyReportJson);
}

}  // namespace nimbrel::app
