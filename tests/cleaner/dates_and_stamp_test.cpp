// Removing timestamps removes every date ExifTool can, and no write leaves
// ExifTool's own name in a file. Judged by ExifTool's own "Time" group and
// by the fixed values the fixture script wrote, never by the classification.
#include <gtest/gtest.h>

#include "clean_helpers.hpp"

namespace nimbrel::cleaner {
namespace {

using namespace nimbrel::cleaner::testing;

// "Group:Tag" of every date and time ExifTool reads from `path` (its family-2
// "Time" group), but for the file system's own and the colour profile's.
std::set<std::string> datesIn(const std::string& path) {
    std::set<std::string> out;
    const auto text = Capture(ShellQuote(ExifToolPath()) + " -time:all -a -G1 -s -s " + ShellQuote(path));
    for (size_t at = 0; at < text.size();) {
        const auto end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.size() < 3 || line[0] != '[') continue;
        const auto close = line.find(']');
        const std::string group = line.substr(1, close - 1);
        std::string tag = line.substr(close + 1);
        tag = tag.substr(tag.find_first_not_of(' '));
        tag = tag.substr(0, tag.find(':'));
        if (group == "System" || group.rfind("ICC", 0) == 0) continue;
        out.insert(group + ":" + tag);
    }
    return out;
}

std::string toolkitOf(const std::string& path) {
    return Capture(ShellQuote(ExifToolPath()) + " -s3 -XMP-x:XMPToolkit " + ShellQuote(path));
}

// The GPS fix's own date and time, and what ExifTool computes from them.
const std::set<std::string> kGpsTimes = {"GPS:GPSDateStamp", "GPS:GPSTimeStamp", "Composite:GPSDateTime"};

TEST(RemoveTimestamps, NoDateLeftInAnyFormat) {
    const std::vector<std::string> fixtures = {"dates.jpg",  "dates.png",  "photo.tif",
                                               "photo.webp", "photo.heic", "doc.pdf"};
    auto custom = copyRequest("", "custom");
    custom.CustomCategories = std::vector<std::string>{"timestamps"};
    const struct {
        std::string name;
        CleanRequest request;
        std::set<std::string> kept;  // of the source's dates
    } requests[] = {
        {"privacy", copyRequest(""), {}},
        {"custom timestamps", custom, kGpsTimes},
    };
    for (const auto& fixture : fixtures) {
        for (const auto& r : requests) {
            for (const bool inPlace : {false, true}) {
                SCOPED_TRACE(fixture + ", " + r.name + (inPlace ? ", in place" : ", copy"));
                TempDir dir;
                const auto source = CopyFixture(fixture, dir, "in/" + fixture);
                const auto before = datesIn(source);
                ASSERT_GE(before.size(), 2u);
                auto request = r.request;
                request.OutputFolder = dir / "out";
                request.ReplaceOriginal = inPlace;
                const auto result = cleanSingle(realEngine(), request, queued(source));
                ASSERT_TRUE(result.Success) << result.Error;
                std::set<std::string> want;
                for (const auto& key : before)
                    if (r.kept.contains(key)) want.insert(key);
                EXPECT_EQ(datesIn(result.OutputPath), want);
            }
        }
    }
}

TEST(Toolkit, AFileKeepsItsOwnAndNeverGainsExifTools) {
    const struct {
        std::string fixture;
        std::vector<std::string> categories;  // empty: privacy
        std::string toolkit;                  // what the cleaned file says, "" for none
    } cases[] = {
        // Software kept: the file's own toolkit, as it was.
        {"dates.jpg", {"author"}, "Adobe XMP Core 5.6-c140\n"},
        {"dates.jpg", {"timestamps"}, "Adobe XMP Core 5.6-c140\n"},
        // Software removed: none.
        {"dates.jpg", {"software"}, ""},
        {"dates.jpg", {}, ""},
        // A file that had none gains none.
        {"dates.png", {"author"}, ""},
        {"dates.png", {"timestamps"}, ""},
        {"dates.png", {}, ""},
    };
    for (const auto& c : cases) {
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(c.fixture + " " + (c.categories.empty() ? "privacy" : c.categories[0]) +
                         (inPlace ? ", in place" : ", copy"));
            TempDir dir;
            const auto source = CopyFixture(c.fixture, dir, "in/" + c.fixture);
            auto request = inPlace ? inPlaceRequest() : copyRequest(dir / "out");
            if (!c.categories.empty()) {
                request.Profile = "custom";
                request.CustomCategories = c.categories;
            }
            const auto result = cleanSingle(realEngine(), request, queued(source));
            ASSERT_TRUE(result.Success) << result.Error;
            EXPECT_EQ(toolkitOf(result.OutputPath), c.toolkit);
            EXPECT_EQ(Capture("grep -c 'Image::ExifTool' " + ShellQuote(result.OutputPath)), "0\n");
        }
    }
}

}  // namespace
}  // namespace nimbrel::cleaner
