/*
 * Decides from a request's removed categories whether a video's timed tracks go, builds argument
 * lists for writing the video, and rewords ExifTool's errors. KeptTagsArgs derives its exclusions
 * from the same ArgsForCategories that gives the removal arguments, so a change there reaches
 * both. The functions share no state beyond the constant table of refusals, which
 * PlainVideoRefusal searches before it falls back to ExifTool's own reason.
 */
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
    // Has no full stop, because kNotCleaned is appended to it.
    std::string_view Plainly;
};

// In the order tried: the first match names the reason.
constexpr Refusal kRefusals[] = {
    {"Can't yet handle movie fragments",
     "fragmented video: ExifTool cannot write a video recorded in fragments for streaming"},
    {"Truncated mdat", "damaged video: its sound and picture data are cut short"},
    {"Truncated 'mdat'", "damaged video: its sound and picture data are cut short"},
    {"Truncated", "damaged video: a part of it runs past the end of the file, or unreadable data follows it"},
    {"garbage at end of file", "damaged video: unreadable data follows its last part"},
    {"bytes at end of file", "damaged video: unreadable data follows its last part"},
    {"LargeFileSupport", "video too large for ExifTool to write: one of its parts is over 2 GB"},
    {"too large for rewriting",
     "video too large for ExifTool to write: a part other than the media data is over 100 MB"},
};

constexpr std::string_view kNotCleaned = ", so it was not cleaned";
// How ExifTool's message says why: "... Error: REASON - FILE".
constexpr std::string_view kErrorWord = "Error: ";
constexpr std::string_view kFileWord = " - ";

}  // namespace

bool RemovesTimedTracks(const std::optional<std::vector<model::MetadataEntry>>& entries,
                        const model::CleanRequest& request) {
    // Without a list of entries no timed track is known, so none is reported as going.
    if (!entries) return false;
    const std::vector<model::Category> removed = RemovedCategories(request);
    return std::any_of(entries->begin(), entries->end(), [&](const model::MetadataEntry& e) {
        return scanner::IsTimedTrackEntry(e) && std::find(removed.begin(), removed.end(), e.Category) != removed.end();
    });
}

std::vector<std::string> VideoWriteArgs(std::vector<std::string> args, const model::CleanRequest& request) {
    if (request.Profile == model::profile_name::kAll) args.emplace_back("-time:all=");
    return args;
}

std::vector<std::string> KeptTagsArgs(const std::string& original, const model::CleanRequest& request) {
    // The copy's source comes first: ExifTool applies the tags and exclusions that follow to that
    // copy. "-all:all" puts each tag back in the group it came from.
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
    // The match is a substring anywhere in the message, so the bare "Truncated" has to stay below
    // the two "mdat" forms or it would take their messages.
    for (const auto& refusal : kRefusals)
        if (message.find(refusal.Says) != std::string::npos)
            return std::string(refusal.Plainly) + std::string(kNotCleaned);
    // Any other reason ExifTool gives for not writing a video, without its
    // exit code and file name.
    const size_t at = message.find(kErrorWord);
    // Without the "Error: " marker there is no reason to cut out, and the message goes back
    // unchanged.
    if (at == std::string::npos) return message;
    std::string reason = message.substr(at + kErrorWord.size());
    // Searched from the end, since the file name comes last: "Error: Bad atom - /v/a.mp4" leaves
    // "Bad atom".
    if (const size_t file = reason.rfind(kFileWord); file != std::string::npos) reason.resize(file);
    return "ExifTool cannot write this video (" + reason + ")" + std::string(kNotCleaned);
}

}  // namespace nimbrel::cleaner::detail
