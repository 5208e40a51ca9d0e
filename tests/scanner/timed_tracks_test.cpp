/*
 * Feeds fixed ExifTool text to detail::TimedTrackEntries and compares the entries that come back,
 * so neither a video nor an ExifTool process is needed. A case holds a name for the failure trace,
 * the text and the expected entries. Between them the cases settle how lines are grouped by track,
 * how fixes and samples are counted, and which lines give no entry.
 */
#include "scanner/timed_tracks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nimbrel::scanner {
namespace {

using model::MetadataEntry;

// ExifTool's text output of an embedded read ("-ee -a -G3:1 -s"), cut to the
// lines that matter, with the entries each must give.
TEST(TimedTracks, EachTrackGivesOneEntryPerKind) {
    // Entries come in the order in which the tracks first appear in the text, so Track4 precedes
    // Track3 in the third case. There three GPSLatitude lines over two samples make "3 fixes", and
    // GPSSpeed adds none; Doc1 and Doc2 make "2 samples", with the repeated Accelerometer named
    // once.
    struct Case {
        const char* name;
        std::string text;
        std::vector<MetadataEntry> expected;
    } cases[] = {
        {"a file without timed tracks",
         "[Main:QuickTime] CreateDate : 2023:06:01 08:20:30\n[Main:Track1] HandlerType : Video Track\n",
         {}},
        {"one fix in one sample",
         "[Doc1:Track3]   SampleTime : 0 s\n[Doc1:Track3]   GPSLatitude : 48 deg 51' 30.24\" N\n"
         "[Doc1:Track3]   GPSLongitude : 2 deg 17' 40.20\" E\n",
         {{"Track3", "TimedGPSTrack", "GPS track", "1 fix", "gps", true, true}}},
        {"motion samples and fixes in two tracks, in the order ExifTool names them",
         "[Doc1:Track4]   Accelerometer : 0.1 0.2 9.8\n"
         "[Doc1:Track3]   GPSLatitude : 1\n[Doc1:Track3]   GPSLatitude : 2\n"
         "[Doc2:Track4]   Accelerometer : 0.1 0.2 9.7\n[Doc2:Track4]   Gyroscope : 0 0 1\n"
         "[Doc2:Track3]   GPSLatitude : 3\n[Doc2:Track3]   GPSSpeed : 1.5\n",
         {{"Track4", "TimedDataTrack", "Data track", "2 samples: Accelerometer, Gyroscope", "other", false, true},
          {"Track3", "TimedGPSTrack", "GPS track", "3 fixes", "gps", true, true}}},
        {"a sample's timing is no kind; more than five kinds are cut short",
         "[Doc1:Track2]   SampleTime : 0 s\n[Doc1:Track2]   SampleDuration : 1 s\n[Doc1:Track2]   A : 1\n"
         "[Doc1:Track2]   B : 1\n[Doc1:Track2]   C : 1\n[Doc1:Track2]   D : 1\n[Doc1:Track2]   E : 1\n"
         "[Doc1:Track2]   F : 1\n",
         {{"Track2", "TimedDataTrack", "Data track", "1 sample: A, B, C, D, E, ...", "other", false, true}}},
        {"a chapter track's titles are the video's own text",
         "[Doc1:Track3]   SampleTime : 0 s\n[Doc1:Track3]   SampleDuration : 0.50 s\n[Doc1:Track3]   Text : Start\n"
         "[Doc2:Track3]   SampleTime : 0.50 s\n[Doc2:Track3]   Text : End\n",
         {}},
        {"lines ExifTool never writes are passed over",
         "[Doc1 Track3] GPSLatitude : 1\n[Doc1:Track3]\n[Doc1:Track3]   \n[Doc]:x GPSLatitude\n",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole lists are compared, so an extra entry or a changed order fails too.
        EXPECT_EQ(detail::TimedTrackEntries(c.text), c.expected);
    }
}

}  // namespace
}  // namespace nimbrel::scanner
