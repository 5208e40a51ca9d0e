#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "cli/commands.hpp"
#include "cli/interrupt.hpp"
#include "cli/messages.hpp"
#include "cli/progress.hpp"
#include "cli/summary.hpp"
#include "model/json_records.hpp"

namespace nimbrel::cli {

namespace {

void printLine(ProgressBar& bar, const std::string& line) {
    bar.Clear();
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    bar.Redraw();
}

}  // namespace

model::CleanRequest CleanRequestFor(const std::vector<std::string>& ids, const CleanOptions& options) {
    model::CleanRequest request;
    request.FileIds = ids;
    request.Profile = options.Profile;
    if (options.Profile == model::profile_name::kCustom) request.CustomCategories = options.Categories;
    request.OutputFolder = options.OutputFolder;
    request.Suffix = options.Suffix;
    request.ReplaceOriginal = options.InPlace;
    request.PreserveTimestamps = options.PreserveTimestamps;
    request.KeepBackups = options.KeepBackups;
    return request;
}

int RunClean(app::App& app, ServiceEvents& events, const std::vector<std::string>& paths, const CleanOptions& options,
             const std::function<void()>& cancelAll) {
    // Watching from the start. Cancelling the service's own context as well
    // reaches what the batch cannot: files still being inspected stop, and a
    // batch started after the Ctrl+C is cancelled from its first file. It
    // comes first because CancelClean waits for an inspection in progress.
    InterruptWatcher interrupts([&app, &cancelAll] {
        PrintMessage("Interrupted: the files not yet cleaned are cancelled. Press Ctrl+C again to quit at once.",
                     ProgressWanted());
        cancelAll();
        app.CancelClean();
    });
    const auto added = QueuePaths(app, events, paths);
    if (!added) return kExitUsage;
    if (added->NoneReadable) return kExitFailed;
    // Interrupted while reading: the files read so far are not cleaned either.
    if (interrupts.Interrupted()) return kExitFailed;

    // The names the files had when queued: a cleaned record takes its copy's name.
    std::vector<std::string> ids;
    std::map<std::string, std::string> names;
    for (const auto& file : added->Files) {
        ids.push_back(file->Id);
        names[file->Id] = file->Name;
    }

    if (Status started = app.StartClean(CleanRequestFor(ids, options)); !started) {
        PrintMessage("Could not start cleaning: " + started.message());
        return kExitFailed;
    }
    ProgressBar bar(ProgressWanted());
    bar.Update(0, static_cast<int64_t>(ids.size()), "");
    // A file's line once it has finished; a cancelled file's stays empty: it
    // was not started, and the finish line counts it.
    std::vector<std::optional<std::string>> lines(ids.size());
    size_t printed = 0;
    app::FinishedBatch finished;
    for (;;) {
        BatchEvent event = events.NextBatchEvent();
        if (auto* done = std::get_if<app::FinishedBatch>(&event)) {
            finished = std::move(*done);
            break;
        }
        const auto& progress = std::get<model::CleanProgress>(event);
        const std::string& id = progress.Result.FileId;
        const auto known = names.find(id);
        const std::string name = known != names.end() ? known->second : id;
        // Files finish in any order; their lines are printed in queue order.
        if (const auto at = std::find(ids.begin(), ids.end(), id); at != ids.end())
            lines[static_cast<size_t>(at - ids.begin())] =
                progress.Result.Cancelled ? "" : DescribeCleanResult(progress.Result, name, options.InPlace);
        for (; printed < lines.size() && lines[printed]; ++printed)
            if (!options.Json && !lines[printed]->empty()) printLine(bar, *lines[printed]);
        bar.Update(progress.Index + 1, progress.Total, name);
    }
    bar.Clear();

    if (options.Json)
        std::printf("%s\n", model::ToJson(finished.Results).c_str());
    else
        std::printf("%s\n", FinishLine(finished.Summary).c_str());

    const bool allSucceeded = finished.Summary.Succeeded == finished.Summary.Total;
    return allSucceeded && !interrupts.Interrupted() && !added->Unread ? kExitOk : kExitFailed;
}

}  // namespace nimbrel::cli
