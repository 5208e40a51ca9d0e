#pragma once
// Shared set-up for the clean engine's tests: engines over the real or a fake
// ExifTool and the real ffmpeg, queued records made by a real inspection, and
// key sets by category.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cleaner/clean.hpp"
#include "cleaner/filename.hpp"
#include "cleaner/remux.hpp"
#include "exiftool/runner.hpp"
#include "scanner/classify.hpp"
#include "scanner/scan.hpp"
#include "support/test_support.hpp"
#include "support/videos.hpp"

namespace nimbrel::cleaner::testing {

using namespace nimbrel::testing;
using model::CleanFileResult;
using model::CleanRequest;
using model::FileEntry;
using model::FileEntryPtr;

inline Engine engineWith(const std::string& exiftool) {
    const auto runner = exiftool::Runner{exiftool};
    Engine engine{scanner::Engine{runner}, runner};
    // The ffmpeg found on the machine, which removes a video's timed tracks.
    engine.Ffmpeg = FfmpegTool{FfmpegPath(), {}};
    return engine;
}

inline Engine realEngine() { return engineWith(ExifToolPath()); }

// The record the queue would hold for `path`: a real inspection.
inline FileEntryPtr queued(const std::string& path, const std::string& id = "f1") {
    return std::make_shared<const FileEntry>(realEngine().Scanner.Scan(Context::Background(), id, path));
}

inline CleanRequest copyRequest(const std::string& outputFolder, const model::Profile& profile = "privacy") {
    CleanRequest request;
    request.Profile = profile;
    request.OutputFolder = outputFolder;
    request.Suffix = "_clean";
    return request;
}

inline CleanRequest inPlaceRequest(const model::Profile& profile = "privacy") {
    CleanRequest request;
    request.Profile = profile;
    request.Suffix = "_clean";
    request.ReplaceOriginal = true;
    return request;
}

inline CleanFileResult cleanSingle(const Engine& engine, const CleanRequest& request, const FileEntryPtr& entry) {
    auto results = engine.CleanBatch(Context::Background(), request, {entry}, nullptr);
    return results.at(0);
}

inline std::string categoryOfKey(const std::string& key) {
    const auto colon = key.rfind(':');
    return scanner::detail::Classify(key.substr(0, colon), key.substr(colon + 1)).Category;
}

inline bool removableKey(const std::string& key) {
    const auto colon = key.rfind(':');
    return scanner::detail::Classify(key.substr(0, colon), key.substr(colon + 1)).Removable;
}

// Group:Tag keys that ExifTool reads from `path` and whose category is listed.
inline std::set<std::string> keysIn(const std::string& path, const std::vector<std::string>& categories) {
    std::set<std::string> out;
    for (const auto& key : ExifToolKeys(path))
        if (std::find(categories.begin(), categories.end(), categoryOfKey(key)) != categories.end()) out.insert(key);
    return out;
}

inline std::set<std::string> removableKeys(const std::string& path) {
    std::set<std::string> out;
    for (const auto& key : ExifToolKeys(path))
        if (removableKey(key)) out.insert(key);
    return out;
}

inline std::set<std::string> sensitiveKeys(const std::string& path) {
    std::set<std::string> out;
    for (const auto& key : ExifToolKeys(path))
        if (categoryOfKey(key) != model::category_name::kOther) out.insert(key);
    return out;
}

inline std::set<std::string> allKeys(const std::string& path) {
    const auto keys = ExifToolKeys(path);
    return {keys.begin(), keys.end()};
}

inline std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Names in `folder` that look like Nimbrel's temporaries, old and new.
inline std::vector<std::string> temporariesIn(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& name : namesIn(folder))
        if (name.rfind(".nb", 0) == 0 || name.find(".nbwrite.tmp") != std::string::npos ||
            name.find(".nbbackup.tmp") != std::string::npos)
            out.push_back(name);
    return out;
}

// The beginnings of the engine's failure messages that several tests check.
inline const std::string kVerifyPrefix = "metadata removal ran, but Nimbrel could not verify the result: ";

inline const std::vector<std::string> privacySix = {"gps", "author", "camera", "software", "company", "comments"};

// Shell lines for fake ExifTools: `$out` is the argument after "-o", `$src`
// the last argument.
inline std::string findArguments() {
    return R"(out=""; prev=""; src=""
for a in "$@"; do if [ "$prev" = "-o" ]; then out="$a"; fi; prev="$a"; src="$a"; done
)";
}

}  // namespace nimbrel::cleaner::testing
