#pragma once
// What a video's timed metadata tracks hold: action cameras and dash cams
// record a GPS fix (and sensor samples) many times a second in a track of
// their own, which ExifTool reads only when asked to extract embedded data.
// Hundreds of rows of coordinates would drown the record, so each track
// gives one entry per kind, with its count.
#include <string>
#include <string_view>
#include <vector>

#include "base/context.hpp"
#include "exiftool/runner.hpp"
#include "model/records.hpp"

namespace nimbrel::scanner {

// The entries' tags. ExifTool defines neither name, so no entry it reads
// is ever taken for one.
inline constexpr const char* kTimedGpsTrackTag = "TimedGPSTrack";
inline constexpr const char* kTimedDataTrackTag = "TimedDataTrack";

// Whether the entry stands for a timed track (which only a remux removes).
bool IsTimedTrackEntry(const model::MetadataEntry& entry);

namespace detail {

// The entries of ExifTool's text output of an embedded read grouped by
// document and family-1 group ("-ee -a -G3:1 -s"): for each track, its GPS
// fixes ("20 fixes", gps) and its other samples ("4 samples: Accelerometer",
// other); both removable.
std::vector<model::MetadataEntry> TimedTrackEntries(std::string_view text);

// Adds the video's timed-track entries to `entry`; a video whose tracks
// cannot be read is read in part.
void AddTimedTrackEntries(const Context& ctx, const exiftool::Runner& runner, model::FileEntry& entry);

}  // namespace detail

}  // namespace nimbrel::scanner
