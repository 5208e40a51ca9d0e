#include "cleaner/video_clean.hpp"

#include <algorithm>
#include <string_view>

#include "cleaner/profile.hpp"
#include "scanner/timed_tracks.hpp"

namespace nimbrel::cleaner::detail {

namespace {

struct Refusal {
    // Words of ExifTool 12.57's error.
    std::string_view Says;
    std::string_view Plainly;
};

constexpr Refusal kRefusals[] = {
    {"Can't yet handle movie fragments",
     "fragmented video: ExifTool cannot write a video recorded in fragments for streaming, so it was not cleaned"},
    {"Truncated", "damaged video: the file is cut short, so it was not cleaned"},
    {"LargeFileSupport", "video too large for ExifTool to write: one of its parts is over 2 GB"},
};

}  // namespace

bool RemovesTimedTracks(const model::FileEntry& entry, const model::CleanRequest& request) {
    if (!entry.Metadata) return false;
    const std::vector<model::Category> removed = RemovedCategories(request);
    return std::any_of(entry.Metadata->begin(), entry.Metadata->end(), [&](const model::MetadataEntry& e) {
        return scanner::IsTimedTrackEntry(e) && std::find(removed.begin(), removed.end(), e.Category) != removed.end();
    });
}

std::vector<std::string> KeptTagsArgs(const std::string& original, const model::CleanRequest& request) {
    std::vector<std::string> args = {"-tagsfromfile", original, "-all:all"};
    for (const auto& arg : ArgsForCategories(RemovedCategories(request))) {
        // "-gps:all=" removes; "--gps:all" leaves out of the copy. An
        // exclusion from the removal ("--gps:gpsdatestamp") has no part here.
        if (arg.rfind("--", 0) == 0 || arg.size() < 3 || arg.back() != '=') continue;
        args.push_back("-" + arg.substr(0, arg.size() - 1));
    }
    return args;
}

std::string PlainVideoRefusal(const std::string& message) {
    for (const auto& refusal : kRefusals)
        if (message.find(refusal.Says) != std::string::npos) return std::string(refusal.Plainly);
    return message;
}

}  // namespace nimbrel::cleaner::detail
