// Videos cleaned to copies and in place, judged by readers other than Nimbrel:
// ExifTool run directly (with -ee for timed tracks), ffprobe, ffmpeg's hash of
// every picture and sound packet, and what the fixture script wrote into each
// fixture (tests/fixtures/videos.json).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "base/paths.hpp"
#include "cleaner/clean_helpers.hpp"
#include "cleaner/remux.hpp"
#include "support/videos.hpp"

namespace nimbrel::cleaner {
namespace {

using namespace nimbrel::cleaner::testing;

struct Case {
    std::string fixture;
    model::Profile profile;
    std::vector<std::string> custom;  // the categories of a "custom" request
    bool inPlace = false;
};

std::string describe(const Case& c) {
    std::string text = c.fixture + ", " + c.profile;
    for (const auto& category : c.custom) text += " " + category;
    return text + (c.inPlace ? ", in place" : ", to a copy");
}

bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The categories the request removes. The privacy profile removes dates too
// unless they are kept on request, which these cases do not ask.
std::vector<std::string> removedBy(const Case& c, const nlohmann::json& promises) {
    if (c.profile == "custom") return c.custom;
    return promises["categories"].get<std::vector<std::string>>();
}

CleanRequest requestFor(const Case& c, const TempDir& dir) {
    auto request = c.inPlace ? inPlaceRequest(c.profile) : copyRequest(dir / "out", c.profile);
    if (c.profile == "custom") request.CustomCategories = c.custom;
    return request;
}

// Every value the script wrote in a removed category is gone from `cleaned`
// (a header date may stay, cleared to zero), every other one still reads as
// written, and a timed track is gone exactly when its category is.
void expectOnlyRemovedCategoriesGone(const Case& c, const nlohmann::json& promises, const std::string& cleaned) {
    const auto& fixture = promises["fixtures"][c.fixture];
    const auto removed = removedBy(c, promises);
    const auto values = ExifToolValues(cleaned, "-ee -n");
    for (const auto& [category, secrets] : fixture["secrets"].items())
        for (const auto& secret : secrets) {
            const std::string tag = secret["tag"];
            const std::string written = WithoutCommas(secret["value"].get<std::string>());
            const auto left = ValuesOf(values, tag);
            if (has(removed, category)) {
                for (const auto& value : left) EXPECT_EQ(value, kZeroDate) << category << ": " << tag << " stays";
                for (const auto& [key, value] : values)
                    EXPECT_NE(WithoutCommas(value), written) << category << ": " << written << " stays in " << key;
            } else {
                EXPECT_FALSE(left.empty()) << category << ": " << tag << " is gone";
                for (const auto& value : left) EXPECT_EQ(WithoutCommas(value), written) << category << ": " << tag;
            }
        }
    if (has(removed, "timestamps")) {
        EXPECT_EQ(ValuesOf(values, "QuickTime:CreateDate"), std::vector<std::string>{kZeroDate});
        const auto trackDates = ValuesOf(values, "Track*:TrackCreateDate");
        EXPECT_FALSE(trackDates.empty());
        for (const auto& value : trackDates) EXPECT_EQ(value, kZeroDate);
    }
    for (const auto& track : fixture["tracks"]) {
        const std::string category = track["category"];
        const bool gone = c.profile == "all" || has(removed, category);
        EXPECT_EQ(has(DataStreamTags(cleaned), track["format"].get<std::string>()), !gone)
            << "the " << track["kind"].get<std::string>() << "'s data stream";
        if (category == "gps") {
            EXPECT_EQ(CountGpsFixes(cleaned), gone ? 0 : track["fixes"].get<int>());
        }
    }
}

// Cleans each case's fixture alone and judges the file written: every
// picture and sound packet and what playback reads are as they were.
void cleanAndJudge(const std::vector<Case>& cases) {
    const auto promises = VideoPromises();
    std::map<std::string, std::pair<std::string, std::string>> before;  // hash and shape by fixture
    for (const auto& c : cases)
        if (!before.count(c.fixture)) {
            const auto shape = PlaybackShape(Fixture(c.fixture));
            // ffprobe reads what the script made, so that the comparisons
            // below compare something.
            const auto& fixture = promises["fixtures"][c.fixture];
            const auto codecs = fixture["codecs"].get<std::vector<std::string>>();
            ASSERT_EQ(shape, "video " + codecs.at(0) + " 1.000000 " + std::to_string(fixture["width"].get<int>()) +
                                 "x" + std::to_string(fixture["height"].get<int>()) + " rotation " +
                                 std::to_string(fixture["rotation"].get<int>()) + "; audio " + codecs.at(1) +
                                 " 1.000000; duration 1.000000");
            before[c.fixture] = {StreamHash(Fixture(c.fixture)), shape};
        }
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c));
        TempDir dir;
        const auto source = CopyFixture(c.fixture, dir, "in/" + c.fixture);
        const auto entry = queued(source);
        const auto result = cleanSingle(realEngine(), requestFor(c, dir), entry);
        ASSERT_TRUE(result.Success) << result.Error;
        if (c.inPlace) {
            EXPECT_EQ(result.OutputPath, source);
        } else {
            EXPECT_EQ(ReadFile(source), ReadFile(Fixture(c.fixture)));
        }
        const std::string& cleaned = result.OutputPath;
        EXPECT_EQ(StreamHash(cleaned), before[c.fixture].first);
        EXPECT_EQ(PlaybackShape(cleaned), before[c.fixture].second);
        expectOnlyRemovedCategoriesGone(c, promises, cleaned);
    }
}

// Each category asked goes, wherever the file holds it (Keys, UserData, XMP,
// the movie and track headers, a timed track); the others stay as written.
TEST(CleanVideos, CustomCategoriesGoAndTheOthersStay) {
    cleanAndJudge({
        {"clip.mp4", "custom", {"gps"}},
        {"clip.mov", "custom", {"gps"}, true},
        {"clip.mp4", "custom", {"timestamps"}},
        {"track.mp4", "custom", {"gps"}},
        {"track.mp4", "custom", {"gps"}, true},
        {"track.mp4", "custom", {"author"}},
        {"track.mp4", "custom", {"camera"}},
    });
}

// The privacy profile and "Remove All" leave nothing the script wrote, and
// the video plays as before: same packets, codecs, size, duration, rotation.
TEST(CleanVideos, ProfilesLeaveNothingWrittenAndEveryPacket) {
    cleanAndJudge({
        {"clip.mp4", "privacy", {}},
        {"clip.mov", "privacy", {}},
        {"rotated.mp4", "privacy", {}},
        {"track.mp4", "privacy", {}},
        {"track.mp4", "privacy", {}, true},
        {"clip.mp4", "all", {}},
        {"track.mp4", "all", {}},
    });
}

// A file ExifTool refuses to write fails with a reason people understand, and
// nothing is written: no copy, no backup, the source as it was.
TEST(CleanVideos, AVideoThatCannotBeWrittenFailsByNameAndLeavesNothing) {
    struct Failing {
        Case c;
        std::string reason;
        // Bytes added after the fixture's last box.
        std::string appended = "";
    };
    const Failing cases[] = {
        {{"fragmented.mp4", "privacy", {}}, "fragmented video"},
        {{"fragmented.mp4", "custom", {"gps"}}, "fragmented video"},
        {{"fragmented.mp4", "all", {}, true}, "fragmented video"},
        {{"damaged.mp4", "privacy", {}}, "damaged video"},
        {{"damaged.mp4", "custom", {"gps"}, true}, "damaged video"},
        {{"damaged.mp4", "all", {}}, "damaged video"},
        {{"clip.mp4", "privacy", {}}, "damaged video", std::string("\0\x10\0\0junk0123456789", 18)},
        {{"clip.mp4", "custom", {"gps"}, true}, "damaged video", "text that is no box at all\n"},
    };
    for (const auto& [c, reason, appended] : cases) {
        SCOPED_TRACE(describe(c) + (appended.empty() ? "" : " with bytes after its end"));
        TempDir dir;
        const auto source = CopyFixture(c.fixture, dir, "in/" + c.fixture);
        const std::string original = ReadFile(Fixture(c.fixture)) + appended;
        WriteFile(source, original);
        const auto entry = queued(source);
        const auto result = cleanSingle(realEngine(), requestFor(c, dir), entry);
        EXPECT_FALSE(result.Success);
        EXPECT_NE(result.Error.find(reason), std::string::npos) << result.Error;
        EXPECT_EQ(result.OutputPath, "");
        EXPECT_EQ(result.BackupPath, "");
        EXPECT_EQ(ReadFile(source), original);
        EXPECT_EQ(namesIn(dir / "in"), std::vector<std::string>{c.fixture}) << "no backup and no temporary";
        if (std::filesystem::exists(dir / "out")) {
            EXPECT_TRUE(namesIn(dir / "out").empty());
        }
    }
}

// A video's chapters live in a text track, which the remux writes again
// from the chapters: every clean keeps them and their titles, and their text
// is never taken for timed metadata left behind.
TEST(CleanVideos, ChaptersStayThroughEveryClean) {
    TempDir dir;
    WriteFile(dir / "chapters.txt",
              ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\ntitle=Start\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1000\ntitle=End\n");
    const std::string chaptered = dir / "chaptered.mp4";
    Capture(FfmpegPath() + " -nostdin -v error -i " + ShellQuote(Fixture("track.mp4")) + " -i " +
            ShellQuote(dir / "chapters.txt") + " -map 0 -map_chapters 1 -c copy -f mov -brand mp42 " +
            ShellQuote(chaptered));
    const auto chapters = [](const std::string& path) {
        return Capture(FfprobePath() +
                       " -v error -show_entries chapter=start_time,end_time:chapter_tags=title -of csv " +
                       ShellQuote(path));
    };
    const std::string before = chapters(chaptered);
    ASSERT_NE(before.find("Start"), std::string::npos) << before;
    ASSERT_EQ(CountGpsFixes(chaptered), 20);
    for (const Case& c : {Case{"", "all", {}}, Case{"", "privacy", {}}, Case{"", "custom", {"author"}}}) {
        SCOPED_TRACE(c.profile);
        TempDir out;
        const auto result = cleanSingle(realEngine(), requestFor(c, out), queued(chaptered));
        ASSERT_TRUE(result.Success) << result.Error;
        EXPECT_EQ(chapters(result.OutputPath), before);
        EXPECT_EQ(CountGpsFixes(result.OutputPath), c.profile == "custom" ? 20 : 0);
        EXPECT_EQ(StreamHash(result.OutputPath), StreamHash(chaptered));
    }
}

// Without ffmpeg a timed track cannot be removed: that file fails, naming
// ffmpeg, and leaves no copy; a video without one cleans all the same.
TEST(CleanVideos, WithoutFfmpegOnlyAFileWithATimedTrackFails) {
    TempDir dir;
    Engine engine = realEngine();
    engine.Ffmpeg = FfmpegTool{"/nonexistent/ffmpeg", {}};
    const auto track = queued(CopyFixture("track.mp4", dir, "in/track.mp4"), "f1");
    const auto clip = queued(CopyFixture("clip.mp4", dir, "in/clip.mp4"), "f2");
    const auto results = engine.CleanBatch(Context::Background(), copyRequest(dir / "out"), {track, clip}, nullptr);
    ASSERT_EQ(results.size(), 2u);
    for (const auto& result : results) {
        if (result.FileId == "f1") {
            EXPECT_FALSE(result.Success);
            EXPECT_NE(result.Error.find("ffmpeg"), std::string::npos) << result.Error;
            EXPECT_EQ(result.OutputPath, "");
        } else {
            ASSERT_TRUE(result.Success) << result.Error;
            EXPECT_EQ(namesIn(dir / "out"), std::vector<std::string>{BaseName(result.OutputPath)})
                << "the only file written is the clip's copy";
            EXPECT_EQ(StreamHash(result.OutputPath), StreamHash(Fixture("clip.mp4")));
            expectOnlyRemovedCategoriesGone({"clip.mp4", "privacy", {}}, VideoPromises(), result.OutputPath);
        }
    }
    EXPECT_EQ(ReadFile(track->Path), ReadFile(Fixture("track.mp4")));
}

}  // namespace
}  // namespace nimbrel::cleaner
