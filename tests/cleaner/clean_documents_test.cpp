// Office and OpenDocument files cleaned side by side in one batch, judged by
// python's zipfile and by what the fixture script hid in them; the videos
// inside a deck judged by ExifTool, ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "cleaner/clean_helpers.hpp"
#include "support/videos.hpp"

namespace nimbrel::cleaner {
namespace {

using namespace nimbrel::cleaner::testing;

TEST(CleanDocuments, ABatchOfDocumentsIsCleanedSideBySideAndNothingHiddenStays) {
    TempDir dir;
    std::ifstream in(Fixture("documents.json"));
    const auto promises = nlohmann::json::parse(in);
    std::vector<FileEntryPtr> entries;
    std::vector<std::string> names;
    for (const auto& [name, fixture] : promises["fixtures"].items()) {
        names.push_back(name);
        entries.push_back(queued(CopyFixture(name, dir, name), "f" + std::to_string(entries.size())));
    }
    auto request = copyRequest(dir / "out", "all");
    const auto results = realEngine().CleanBatch(Context::Background(), request, entries, nullptr);
    ASSERT_EQ(results.size(), names.size());
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_TRUE(results[i].Success) << results[i].Error;
        const std::string& out = results[i].OutputPath;
        // Another reader of the archive: every entry's CRC, and no entry dated
        // but 1980-01-01 00:00.
        EXPECT_EQ(Capture("python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                          "print(z.testzip(), {i.date_time for i in z.infolist()})' " +
                          ShellQuote(out)),
                  "None {(1980, 1, 1, 0, 0, 0)}\n");
        // None of what the fixture hid is left in any entry, compressed or not.
        const std::string everything = Capture(
            "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
            "sys.stdout.buffer.write(b\"\".join(z.read(n) for n in z.namelist()))' " +
            ShellQuote(out));
        for (const auto& [category, secrets] : promises["fixtures"][names[i]]["secrets"].items())
            for (const auto& secret : secrets) {
                const std::string value = secret["value"];
                EXPECT_EQ(everything.find(value), std::string::npos) << category << ": " << value;
            }
    }
}

// The part `name` of the package at `path`, as python's zipfile reads it.
std::string partOf(const std::string& path, const std::string& name) {
    return Capture(
        "python3 -c 'import sys, zipfile; "
        "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' " +
        ShellQuote(path) + " " + ShellQuote(name));
}

// The videos inside a deck are cleaned as videos on their own: what the
// request removes is gone from every one (a GPS track with its data stream),
// what it keeps reads as written, and every picture and sound packet is the
// fixture's.
TEST(CleanDocuments, VideosInsideADeckLoseWhatTheRequestRemovesAndKeepEveryPacket) {
    const auto videos = VideoPromises();
    std::ifstream in(Fixture("documents.json"));
    const auto embedded = nlohmann::json::parse(in)["fixtures"]["movie.pptx"]["videos"];
    ASSERT_EQ(embedded.size(), 2u);
    struct Case {
        model::Profile profile;
        std::vector<std::string> custom;
        // The categories judged here that the request removes.
        std::vector<std::string> removed;
    } cases[] = {
        {"privacy", {}, {"gps", "author"}},
        {"custom", {"gps"}, {"gps"}},
        {"all", {}, {"gps", "author"}},
        {"custom", {"author"}, {"author"}},
    };
    for (const auto& c : cases) {
        std::string described = c.profile;
        for (const auto& category : c.custom) described += " " + category;
        SCOPED_TRACE(described);
        const auto removes = [&](const std::string& category) {
            return std::find(c.removed.begin(), c.removed.end(), category) != c.removed.end();
        };
        TempDir dir;
        auto request = copyRequest(dir / "out", c.profile);
        if (c.profile == "custom") request.CustomCategories = c.custom;
        const auto entry = queued(CopyFixture("movie.pptx", dir, "movie.pptx"));
        const auto result = cleanSingle(realEngine(), request, entry);
        EXPECT_TRUE(result.Success) << result.Error;
        if (!result.Success) continue;
        int number = 0;
        for (const auto& [part, video] : embedded.items()) {
            SCOPED_TRACE(part);
            const std::string source = video["fixture"];
            const auto& promises = videos["fixtures"][source];
            const std::string cleaned = dir / ("video" + std::to_string(++number) + ".mp4");
            WriteFile(cleaned, partOf(result.OutputPath, part));
            EXPECT_EQ(StreamHash(cleaned), StreamHash(Fixture(source)));
            EXPECT_EQ(PlaybackShape(cleaned), PlaybackShape(Fixture(source)));
            const auto values = ExifToolValues(cleaned, "-ee -n");
            for (const std::string category : {"gps", "author"}) {
                if (!promises["secrets"].contains(category)) continue;
                for (const auto& secret : promises["secrets"][category]) {
                    const std::string tag = secret["tag"];
                    const std::string written = WithoutCommas(secret["value"].get<std::string>());
                    const auto left = ValuesOf(values, tag);
                    if (removes(category)) {
                        EXPECT_TRUE(left.empty()) << tag << " stays";
                        for (const auto& [key, value] : values)
                            EXPECT_NE(WithoutCommas(value), written) << written << " stays in " << key;
                    } else {
                        EXPECT_FALSE(left.empty()) << tag << " is gone";
                        for (const auto& value : left) EXPECT_EQ(WithoutCommas(value), written) << tag;
                    }
                }
            }
            for (const auto& track : promises["tracks"]) {
                const bool gone = removes(track["category"]);
                const auto tags = DataStreamTags(cleaned);
                EXPECT_EQ(std::count(tags.begin(), tags.end(), track["format"].get<std::string>()), gone ? 0 : 1)
                    << "the " << track["kind"].get<std::string>() << "'s data stream";
                EXPECT_EQ(CountGpsFixes(cleaned), gone ? 0 : track["fixes"].get<int>());
            }
            // No place is left in any form: no coordinates, no fix of a track,
            // nothing ExifTool computes from them.
            if (removes("gps")) {
                for (const auto& [key, value] : values)
                    EXPECT_EQ(key.find(":GPS"), std::string::npos) << key << ": " << value << " stays";
            }
        }
    }
}

}  // namespace
}  // namespace nimbrel::cleaner
