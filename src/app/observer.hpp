#pragma once
// What the service tells whoever drives it while work goes on. Each function
// is called on a background thread and may be empty.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/finish_text.hpp"
#include "model/records.hpp"

namespace nimbrel::app {

struct FinishedBatch {
    // Every result, in request order.
    std::vector<model::CleanFileResult> Results;
    BatchSummary Summary;
};

struct Observer {
    // An add reading its files: at most about ten a second, and always the
    // last one. An add cut short ends with done == total == what was read.
    // `rows` are the rows queued since the last report, in walk order.
    std::function<void(int64_t done, int64_t total, const std::vector<model::FileEntryPtr>& rows)> AddProgress;
    // One per finished file of a batch; Index counts finished files, File is
    // the file's row with the result applied.
    std::function<void(const model::CleanProgress& progress)> CleanProgress;
    // Once per batch, after its last progress and its notices.
    std::function<void(const FinishedBatch& batch)> CleanDone;
    // Something the user should know that is no file's result: what a killed
    // run left in a folder and a batch removed.
    std::function<void(const std::string& text)> Notice;
};

}  // namespace nimbrel::app
