// A cleaned file's record says what the clean took away: the count of the
// original's entries and those of them the cleaned file no longer has.
#include <gtest/gtest.h>

#include "clean_helpers.hpp"
#include "cleaner/removed.hpp"

namespace nimbrel::cleaner {
namespace {

using model::MetadataEntry;
using namespace nimbrel::cleaner::testing;
using Entries = std::optional<std::vector<MetadataEntry>>;

// The tag fills two fields and everything after the value is fixed, so two entries made here
// differ only by group, tag or value.
MetadataEntry entry(const std::string& group, const std::string& tag, const std::string& value = "v") {
    return {group, tag, tag, value, "other", false, true};
}

// An entry counts as removed when no entry of the later list has both its group and its tag. The
// value plays no part, so ImageSize going from 10x10 to 1x1 yields nothing. A missing earlier list
// yields an empty result, a missing later one yields the whole earlier list. Repeats are kept:
// make, gps, make against gps gives make twice.
TEST(RemovedEntries, ByGroupAndTagInTheOriginalsOrder) {
    const auto gps = entry("GPS", "GPSLatitude");
    const auto make = entry("IFD0", "Make");
    const auto xmpMake = entry("XMP-tiff", "Make");
    const auto size = entry("File", "ImageSize", "10x10");
    struct Case {
        std::string name;
        Entries before, after;
        std::vector<MetadataEntry> removed;
    } cases[] = {
        {"nothing before", std::nullopt, Entries{{make}}, {}},
        {"nothing after", Entries{{gps, make}}, std::nullopt, {gps, make}},
        {"some kept", Entries{{gps, make, size}}, Entries{{size}}, {gps, make}},
        {"same tag in another group", Entries{{make, xmpMake}}, Entries{{xmpMake}}, {make}},
        {"a new value is no removal", Entries{{size}}, Entries{{entry("File", "ImageSize", "1x1")}}, {}},
        {"repeated entries each listed", Entries{{make, gps, make}}, Entries{{gps}}, {make, make}},
        {"an entry only after", Entries{{gps}}, Entries{{gps, make}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail::RemovedEntries(c.before, c.after), c.removed);
    }
}

// Gives for instance IFD0:Make, which has to be the form allKeys returns, or no lookup below would
// match. The value is left out, so a changed value still counts as present.
std::string keyOf(const MetadataEntry& e) { return e.Group + ":" + e.Tag; }

TEST(RemovedEntries, ACleanedRecordCarriesWhatWentAway) {
    struct Case {
        std::string fixture, profile;
        bool inPlace;
    } cases[] = {
        {"photo.jpg", "privacy", false},
        {"photo.jpg", "all", true},
        {"doc.pdf", "privacy", false},
        {"portrait.png", "privacy", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture + " " + c.profile + (c.inPlace ? " in place" : ""));
        TempDir dir;
        const auto source = CopyFixture(c.fixture, dir, "in/" + c.fixture);
        const auto original = queued(source);
        // Read before the clean, since an in-place run replaces the file at this path.
        const auto sourceKeys = allKeys(source);
        const auto request = c.inPlace ? inPlaceRequest(c.profile) : copyRequest(dir / "out", c.profile);
        const auto result = cleanSingle(realEngine(), request, original);
        ASSERT_TRUE(result.Success) << result.Error;
        ASSERT_TRUE(result.Inspection);
        const auto& cleaned = *result.Inspection;
        EXPECT_EQ(cleaned.MetadataBefore, original->MetadataCount());
        ASSERT_TRUE(cleaned.Removed.has_value());
        // Judged from what ExifTool itself reads in the cleaned file.
        const auto left = allKeys(result.OutputPath);
        std::vector<MetadataEntry> expected;
        // An entry whose key allKeys did not find in the source is left out of both lists: its
        // absence from the cleaned file would prove nothing.
        for (const auto& e : *original->Metadata)
            if (sourceKeys.contains(keyOf(e)) && !left.contains(keyOf(e))) expected.push_back(e);
        std::vector<MetadataEntry> listed;
        for (const auto& e : *cleaned.Removed)
            if (sourceKeys.contains(keyOf(e))) listed.push_back(e);
        // expected is built in the original's order, so this checks order and repeats as well as
        // content.
        EXPECT_EQ(listed, expected);
        EXPECT_FALSE(expected.empty()) << "the fixture has something the profile removes";
        // Runs over the whole record, without the source filter, so that an entry skipped above is
        // still checked here.
        for (const auto& e : *cleaned.Removed)
            EXPECT_FALSE(left.contains(keyOf(e))) << keyOf(e) << " is listed as removed but still there";

        // A second clean of the cleaned row counts from the file as it was then.
        const auto again = cleanSingle(realEngine(), request, result.Inspection);
        ASSERT_TRUE(again.Inspection) << again.Error;
        EXPECT_EQ(again.Inspection->MetadataBefore, cleaned.MetadataCount());
    }
}

TEST(RemovedEntries, OnlyRecordsMadeByACleanCarryThem) {
    TempDir dir;
    const auto original = queued(CopyFixture("photo.jpg", dir, "in/a.jpg"));
    EXPECT_FALSE(original->MetadataBefore.has_value());
    EXPECT_FALSE(original->Removed.has_value());
    // A cleaned file that could not be read says nothing of what went.
    model::FileEntry unreadable{.Id = "f1", .Status = model::file_status::kError, .CleanedPath = "/o/a.jpg"};
    const auto record = detail::WithWhatWentAway(*original, unreadable);
    EXPECT_EQ(record->MetadataBefore, original->MetadataCount());
    // RemovedEntries alone lists the whole original when the later list is missing. Here the
    // optional has to hold an empty list instead; an unset one would compare unequal.
    EXPECT_EQ(record->Removed, std::vector<MetadataEntry>{});
}

}  // namespace
}  // namespace nimbrel::cleaner
