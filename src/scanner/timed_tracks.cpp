#include "scanner/timed_tracks.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "scanner/classify.hpp"
#include "scanner/read_in_part.hpp"
#include "scanner/scan.hpp"

namespace nimbrel::scanner {

namespace {

// Every sample says when it starts and how long it lasts, whatever it holds.
// A chapter or subtitle track's samples are the video's own text (chapter
// titles), which every clean keeps: the remux writes the chapters again.
const std::set<std::string, std::less<>> kNotMetadata = {"SampleTime", "SampleDuration", "Text"};
// One fix of a track is one latitude.
constexpr std::string_view kFixTag = "GPSLatitude";
constexpr std::string_view kGpsPrefix = "GPS";
// The names a data track entry lists before it stops.
constexpr size_t kNamesShown = 5;

struct Track {
    int64_t Fixes = 0;
    std::set<std::string> Documents;
    // Sample tags other than GPS ones, in the order first met.
    std::vector<std::string> Kinds;
};

std::string counted(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

}  // namespace

bool IsTimedTrackEntry(const model::MetadataEntry& entry) {
    return entry.Tag == kTimedGpsTrackTag || entry.Tag == kTimedDataTrackTag;
}

std::vector<model::MetadataEntry> detail::TimedTrackEntries(std::string_view text) {
    // Tracks keep the order ExifTool first names them in.
    std::vector<std::string> order;
    std::map<std::string, Track> tracks;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // "[Doc3:Track3]   GPSLatitude    : 48 deg ..."; the file's own tags are "[Main:...]" or "[Group]".
        if (line.rfind("[Doc", 0) != 0) continue;
        const size_t colon = line.find(':');
        const size_t close = line.find(']');
        if (colon == std::string_view::npos || close == std::string_view::npos || colon > close) continue;
        const std::string document(line.substr(1, colon - 1));
        const std::string group(line.substr(colon + 1, close - colon - 1));
        const std::string_view rest = trimmed(line.substr(close + 1));
        const std::string tag(rest.substr(0, rest.find(' ')));
        if (tag.empty()) continue;
        auto [at, added] = tracks.try_emplace(group);
        if (added) order.push_back(group);
        Track& track = at->second;
        if (tag == kFixTag) ++track.Fixes;
        if (kNotMetadata.count(tag) || tag.rfind(kGpsPrefix, 0) == 0) continue;
        track.Documents.insert(document);
        if (std::find(track.Kinds.begin(), track.Kinds.end(), tag) == track.Kinds.end()) track.Kinds.push_back(tag);
    }
    std::vector<model::MetadataEntry> out;
    for (const auto& group : order) {
        const Track& track = tracks[group];
        if (track.Fixes > 0)
            out.push_back({group, kTimedGpsTrackTag, "GPS track", counted(track.Fixes, "fix", "fixes"),
                           model::category_name::kGps, true, true});
        if (!track.Kinds.empty()) {
            std::string names;
            for (size_t i = 0; i < track.Kinds.size() && i < kNamesShown; ++i)
                names += (i ? ", " : "") + track.Kinds[i];
            if (track.Kinds.size() > kNamesShown) names += ", ...";
            out.push_back({group, kTimedDataTrackTag, "Data track",
                           counted(static_cast<int64_t>(track.Documents.size()), "sample", "samples") + ": " + names,
                           model::category_name::kOther, false, true});
        }
    }
    return out;
}

void detail::AddTimedTrackEntries(const Context& ctx, const exiftool::Runner& runner, model::FileEntry& entry) {
    const auto out = runner.ReadEmbedded(ctx, entry.Path);
    if (!out) {
        // A track left unread may hold a whole journey.
        entry.ReadWarning = kReadInPart + out.message();
    } else {
        auto found = TimedTrackEntries(*out);
        if (!found.empty()) {
            if (!entry.Metadata) entry.Metadata.emplace();
            for (auto& e : found) entry.Metadata->push_back(std::move(e));
        }
    }
    SummariseEntry(entry);
}

}  // namespace nimbrel::scanner
