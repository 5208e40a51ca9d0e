// Video fixtures read whole: every value the fixture script wrote
// (tests/fixtures/videos.json) is listed in its category with the value
// ExifTool prints, and a timed track is one entry per kind, not one per sample.
#include <gtest/gtest.h>

#include <set>

#include "scanner/scan.hpp"
#include "support/test_support.hpp"
#include "support/videos.hpp"

namespace nimbrel::scanner {
namespace {

using namespace nimbrel::testing;

// Builds the "Group:Tag" form that ExifToolValues uses for its keys, "Track1:TrackCreateDate" for
// instance, so that an entry can be looked up in ExifTool's output as it stands.
std::string keyOf(const model::MetadataEntry& e) { return e.Group + ":" + e.Tag; }

// Lets a test loop over an entry without metadata as over an empty list. The static vector
// outlives the call, so the reference stays valid in that case; otherwise it refers to what the
// entry holds, and the entry has to be kept alive while the list is in use.
const std::vector<model::MetadataEntry>& metadataOf(const model::FileEntry& entry) {
    static const std::vector<model::MetadataEntry> kNone;
    return entry.Metadata ? *entry.Metadata : kNone;
}

TEST(ScanVideos, EveryWrittenValueIsListedInItsCategory) {
    const Engine engine{exiftool::Runner{ExifToolPath()}};
    // Three sources are compared for a fixture: the values the script wrote, ExifTool's own
    // reading of the file, and the entries the scan gives.
    const auto promises = VideoPromises();
    for (const std::string name : {"clip.mp4", "clip.mov", "rotated.mp4", "track.mp4", "fragmented.mp4"}) {
        SCOPED_TRACE(name);
        const auto& fixture = promises["fixtures"][name];
        const auto printed = ExifToolValues(Fixture(name), "");
        // With -n ExifTool leaves out its print conversion and gives plain values, which are
        // nearer to what the script wrote than the printed form.
        const auto numeric = ExifToolValues(Fixture(name), "-n");
        const auto entry = engine.Scan(Context::Background(), "f1", Fixture(name));
        ASSERT_EQ(entry.Status, "sensitive_metadata_found") << entry.Error;
        const auto& metadata = metadataOf(entry);

        // Collects the categories that should be reported as sensitive. A category whose list of
        // secrets is empty is not expected, and the timed tracks add theirs after the loop.
        std::set<std::string> hidden;
        for (const auto& [category, secrets] : fixture["secrets"].items()) {
            if (!secrets.empty()) hidden.insert(category);
            for (const auto& secret : secrets) {
                const std::string tag = secret["tag"];
                const std::string value = secret["value"];
                SCOPED_TRACE(tag);
                // One written tag may match entries in several groups, so the loop checks each
                // match and counts it. Without the count a secret that the scan missed would pass,
                // as no expectation would run for it.
                int listed = 0;
                for (const auto& e : metadata) {
                    const std::string key = keyOf(e);
                    if (!KeyMatches(tag, key)) continue;
                    ++listed;
                    EXPECT_EQ(e.Category, category) << key;
                    EXPECT_TRUE(e.Sensitive) << key;
                    EXPECT_TRUE(e.Removable) << key;
                    // The value shown is ExifTool's printed one; its plain
                    // form is what the script wrote.
                    const auto shown = printed.find(key);
                    // An ASSERT leaves the test function at once, which is needed here because the
                    // next line reads through the iterator.
                    ASSERT_NE(shown, printed.end()) << key << " is not in ExifTool's output";
                    EXPECT_EQ(e.Value, shown->second) << key;
                    const auto plain = numeric.find(key);
                    ASSERT_NE(plain, numeric.end()) << key;
                    // The written value need only occur within the plain one, and commas are
                    // dropped on both sides first, so a difference in separators alone does not
                    // fail.
                    EXPECT_NE(WithoutCommas(plain->second).find(WithoutCommas(value)), std::string::npos)
                        << key << ": " << plain->second;
                }
                EXPECT_GT(listed, 0) << "no entry for " << tag;
            }
        }
        for (const auto& track : fixture["tracks"]) hidden.insert(track["category"].get<std::string>());
        const auto found = entry.Sensitive.value_or(std::vector<std::string>{});
        // Compared as sets, so order and repeats do not matter, but a category too many fails just
        // as a missing one does. An absent Sensitive list counts as empty.
        EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), hidden);
    }
}

// Twenty fixes in four samples are one "GPS track" entry; the samples' other
// values one "Data track" entry. Neither a fix nor a sample value is a row.
TEST(ScanVideos, ATimedTrackIsOneEntryPerKind) {
    const Engine engine{exiftool::Runner{ExifToolPath()}};
    const auto track = VideoPromises()["fixtures"]["track.mp4"]["tracks"].at(0);
    const int fixes = track["fixes"];
    const int samples = track["samples"];
    ASSERT_EQ(CountGpsFixes(Fixture("track.mp4")), fixes) << "ExifTool reads every fix the script wrote";

    // What ExifTool reads from the samples (SampleTime, DeviceName,
    // GPSLatitude...), in groups Doc1:Track3 to Doc4:Track3.
    std::set<std::string> sampleTags;
    // The option -ee makes ExifTool read the embedded samples, and -G3:1 puts the document and
    // track before the tag. From "Doc1:Track3:GPSLatitude" the part after the last colon,
    // "GPSLatitude", is kept.
    for (const auto& [key, value] : ExifToolValues(Fixture("track.mp4"), "-ee -G3:1"))
        if (key.rfind("Doc", 0) == 0) sampleTags.insert(key.substr(key.rfind(':') + 1));
    // These two make sure the set was filled: with an empty set the check of Track3's tags further
    // down would pass without comparing anything.
    ASSERT_TRUE(sampleTags.count("GPSLatitude"));
    ASSERT_TRUE(sampleTags.count("DeviceName"));

    const auto entry = engine.Scan(Context::Background(), "f1", Fixture("track.mp4"));
    ASSERT_EQ(entry.Status, "sensitive_metadata_found") << entry.Error;
    std::vector<model::MetadataEntry> gpsTracks, dataTracks;
    for (const auto& e : metadataOf(entry)) {
        if (e.Tag == "TimedGPSTrack") gpsTracks.push_back(e);
        if (e.Tag == "TimedDataTrack") dataTracks.push_back(e);
        // Searching backwards from position 0 can match only at the start, so the result is 0 for
        // a group such as "Doc1" and npos for other groups.
        EXPECT_NE(e.Group.rfind("Doc", 0), 0u) << keyOf(e) << ": a sample's value is no entry";
        if (e.Group == "Track3") {
            // Catches a sample value that was listed under the plain track group, without the
            // "Doc" prefix that the check above looks for.
            EXPECT_FALSE(sampleTags.count(e.Tag)) << keyOf(e) << ": a sample's value is no entry";
        }
    }
    ASSERT_EQ(gpsTracks.size(), 1u);
    EXPECT_EQ(gpsTracks[0], (model::MetadataEntry{"Track3", "TimedGPSTrack", "GPS track",
                                                  std::to_string(fixes) + " fixes", "gps", true, true}));
    ASSERT_EQ(dataTracks.size(), 1u);
    const auto& data = dataTracks[0];
    EXPECT_EQ(data.Group, "Track3");
    EXPECT_EQ(data.Label, "Data track");
    EXPECT_EQ(data.Category, "other");
    EXPECT_FALSE(data.Sensitive);
    EXPECT_TRUE(data.Removable);
    // Just the start of the value is fixed, "4 samples" for four samples; what follows the count
    // is left open here.
    EXPECT_EQ(data.Value.rfind(std::to_string(samples) + " samples", 0), 0u) << data.Value;
}

// A fragmented file's header dates are zero: they say nothing, and there is
// nothing to remove.
TEST(ScanVideos, AZeroHeaderDateIsNeitherSensitiveNorRemovable) {
    const Engine engine{exiftool::Runner{ExifToolPath()}};
    // The zero dates are taken from ExifTool's output, so the fixture decides which keys are
    // checked.
    std::set<std::string> zeroKeys;
    for (const auto& [key, value] : ExifToolValues(Fixture("fragmented.mp4"), ""))
        if (value == kZeroDate) zeroKeys.insert(key);
    // One key each from the file, track and media headers shows that the set covers these three
    // levels before the scan is judged by it.
    ASSERT_TRUE(zeroKeys.count("QuickTime:CreateDate"));
    ASSERT_TRUE(zeroKeys.count("Track1:TrackCreateDate"));
    ASSERT_TRUE(zeroKeys.count("Track2:MediaModifyDate"));

    const auto entry = engine.Scan(Context::Background(), "f1", Fixture("fragmented.mp4"));
    ASSERT_EQ(entry.Status, "sensitive_metadata_found") << entry.Error;
    std::set<std::string> listed;
    for (const auto& e : metadataOf(entry)) {
        if (!zeroKeys.count(keyOf(e))) continue;
        listed.insert(keyOf(e));
        EXPECT_EQ(e.Value, kZeroDate) << keyOf(e);
        EXPECT_EQ(e.Category, "timestamps") << keyOf(e);
        EXPECT_FALSE(e.Sensitive) << keyOf(e);
        EXPECT_FALSE(e.Removable) << keyOf(e);
    }
    // Only keys from zeroKeys were put into listed, so a difference means that the scan dropped a
    // zero date. Such a date must still be shown, though it is neither sensitive nor removable.
    EXPECT_EQ(listed, zeroKeys);
}

}  // namespace
}  // namespace nimbrel::scanner
