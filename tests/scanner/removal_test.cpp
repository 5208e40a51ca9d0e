// What the category table's removal arguments reach, as ExifTool itself reads
// the written files: every entry that the table calls removable in a removed
// category must be gone after one write.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "cleaner/clean.hpp"
#include "cleaner/profile.hpp"
#include "scanner/classify.hpp"
#include "scanner/scan.hpp"
#include "support/test_support.hpp"

namespace nimbrel::scanner {
namespace {

using namespace nimbrel::testing;
using Keys = std::set<std::string>;

// Splits a key such as "IPTC:City" into group and tag for the classifier. It cuts at the last
// colon, so a group that contains a colon stays whole.
detail::Classification classifyKey(const std::string& key) {
    const auto colon = key.rfind(':');
    return detail::Classify(key.substr(0, colon), key.substr(colon + 1));
}

// Keys ExifTool reads from `path` that are removable in one of `categories`.
Keys removableIn(const std::string& path, const std::vector<std::string>& categories) {
    Keys out;
    for (const auto& key : ExifToolKeys(path)) {
        // Both conditions count: a key in a wanted category that the table calls not removable may
        // stay after a clean, and must not be reported here.
        const auto c = classifyKey(key);
        if (c.Removable && std::find(categories.begin(), categories.end(), c.Category) != categories.end())
            out.insert(key);
    }
    return out;
}

// As a set, so that count() is 0 or 1 and the tests can ask for a single key.
Keys keysOf(const std::string& path) {
    const auto keys = ExifToolKeys(path);
    return {keys.begin(), keys.end()};
}

// The scanner inside the cleaner and the cleaner's own runner use the same ExifTool, so what is
// scanned and what is written are judged by one program.
cleaner::Engine realCleaner() {
    const auto runner = exiftool::Runner{ExifToolPath()};
    return cleaner::Engine{Engine{runner}, runner};
}

// The custom list is given only with the "custom" profile; it stays unset for "privacy", whose
// categories come from the profile itself.
model::CleanRequest copyRequest(const std::string& folder, const model::Profile& profile,
                                std::optional<std::vector<std::string>> custom = std::nullopt) {
    model::CleanRequest request;
    request.Profile = profile;
    request.CustomCategories = std::move(custom);
    request.OutputFolder = folder;
    request.Suffix = "_clean";
    return request;
}

// Every sensitive category. "other" is left out because entries of that kind, such as a colour
// profile, may stay after a privacy clean.
const std::vector<std::string> kPrivacy = {"gps", "author", "camera", "software", "company", "comments", "timestamps"};

// One write with the privacy arguments, before any later pass: every writable
// format accepts the whole list, and nothing removable of its categories stays.
TEST(RemovalArgs, OnePrivacyWriteLeavesNothingRemovable) {
    model::CleanRequest privacy;
    privacy.Profile = "privacy";
    // The arguments depend on the profile alone, so they are built once and the same list is used
    // for every format.
    const auto args = cleaner::BuildArgs(privacy);
    const auto runner = exiftool::Runner{ExifToolPath()};
    TempDir dir;
    for (const std::string fixture : {"place.jpg", "photo.jpg", "photo.png", "photo.tif", "photo.webp", "photo.heic",
                                      "doc.pdf", "big-number.png", "srgb.jpg"}) {
        SCOPED_TRACE(fixture);
        // Guards against an empty pass: each fixture must hold something removable before the
        // write, or finding nothing afterwards would prove nothing. srgb.jpg is exempt because it
        // has no sensitive metadata; it only shows that the write succeeds.
        if (fixture != "srgb.jpg") {
            ASSERT_FALSE(removableIn(Fixture(fixture), kPrivacy).empty());
        }
        // ExifTool refuses "-o NAME.webp"; the clean engine writes to a temporary name too.
        const auto out = dir / (fixture + ".tmp");
        const auto written = runner.WriteArgs(Context::Background(), Fixture(fixture), out, args);
        ASSERT_TRUE(written.ok()) << written.message();
        // Compared with an empty set, not with empty(), so a failure prints the keys that were
        // left.
        EXPECT_EQ(removableIn(out, kPrivacy), Keys{});
    }
}

TEST(RemovalArgs, PlaceNamesAndCopyrightGoWithAPrivacyClean) {
    TempDir dir;
    const auto source = CopyFixture("place.jpg", dir, "in/place.jpg");
    const auto before = keysOf(source);
    // The same facts are stored in several places, IPTC, EXIF and three XMP namespaces, and
    // removing one copy does not remove the others, so each is listed by its own key.
    const Keys places = {"IPTC:City",
                         "IPTC:Sub-location",
                         "IPTC:Province-State",
                         "IPTC:Country-PrimaryLocationName",
                         "IPTC:Country-PrimaryLocationCode",
                         "XMP-photoshop:City",
                         "XMP-photoshop:State",
                         "XMP-photoshop:Country",
                         "XMP-iptcCore:Location",
                         "XMP-iptcCore:CountryCode",
                         "XMP-iptcExt:LocationCreatedCity",
                         "XMP-iptcExt:LocationCreatedSublocation",
                         "XMP-iptcExt:LocationShownCity",
                         "XMP-iptcExt:LocationShownCountryName",
                         "IFD0:Copyright",
                         "IPTC:CopyrightNotice"};
    // Each key must be in the source first; otherwise its absence after the clean would mean
    // nothing.
    for (const auto& key : places) ASSERT_EQ(before.count(key), 1u) << key;

    const auto engine = realCleaner();
    const auto entry =
        std::make_shared<const model::FileEntry>(engine.Scanner.Scan(Context::Background(), "f1", source));
    ASSERT_EQ(entry->Sensitive, (std::vector<std::string>{"gps", "author", "software"}));
    const auto result =
        engine.CleanBatch(Context::Background(), copyRequest(dir / "out", "privacy"), {entry}, nullptr).at(0);
    ASSERT_TRUE(result.Success) << result.Error;
    // The written file is read again by ExifTool, so the check does not rest on what the cleaner
    // reports about its own work.
    const auto after = keysOf(result.OutputPath);
    for (const auto& key : places) EXPECT_EQ(after.count(key), 0u) << key;
    // Remaining may be unset; value_or then gives an empty list and the loop has nothing to check.
    for (const auto& e : result.Remaining.value_or(std::vector<model::MetadataEntry>{}))
        EXPECT_FALSE(e.Category == "gps" || e.Category == "author") << e.Group << ":" << e.Tag;
    // The colour profile is not the user's data: a privacy clean leaves it.
    EXPECT_EQ(after.count("ICC_Profile:ProfileDescription"), 1u);
    // A date inside the colour profile is not one of the user's timestamps, so it must survive
    // although timestamps are removed.
    EXPECT_EQ(after.count("ICC-header:ProfileDateTime"), 1u);
}

TEST(RemovalArgs, JPEGCommentIsShownAndGoesWithACustomCommentsClean) {
    TempDir dir;
    const auto source = CopyFixture("photo.jpg", dir, "in/photo.jpg");
    const auto engine = realCleaner();
    const auto entry =
        std::make_shared<const model::FileEntry>(engine.Scanner.Scan(Context::Background(), "f1", source));
    ASSERT_TRUE(entry->Metadata.has_value()) << entry->Error;
    // Counts matches because the checks inside the loop would pass unseen if the comment were not
    // listed at all.
    size_t shown = 0;
    for (const auto& m : *entry->Metadata)
        if (m.Group == "File" && m.Tag == "Comment") {
            ++shown;
            EXPECT_EQ(m.Value, "Shot by Jane");
            EXPECT_EQ(m.Category, "comments");
            EXPECT_TRUE(m.Removable);
        }
    EXPECT_EQ(shown, 1u);

    const auto result =
        engine
            .CleanBatch(Context::Background(), copyRequest(dir / "out", "custom", std::vector<std::string>{"comments"}),
                        {entry}, nullptr)
            .at(0);
    ASSERT_TRUE(result.Success) << result.Error;
    // With -s3 ExifTool prints bare values without tag names, so an empty output means that the
    // comment is gone.
    EXPECT_EQ(Capture(ShellQuote(ExifToolPath()) + " -s3 -File:Comment " + ShellQuote(result.OutputPath)), "");
    EXPECT_EQ(removableIn(result.OutputPath, {"comments"}), Keys{});
    // The comment is the one File entry a scan lists, so once it is removed no entry of that group
    // may remain.
    for (const auto& e : result.Remaining.value_or(std::vector<model::MetadataEntry>{}))
        EXPECT_FALSE(e.Group == "File") << e.Tag;
    // Only the comments went.
    EXPECT_EQ(keysOf(result.OutputPath).count("IFD0:Artist"), 1u);
    // Author and position belong to categories that were not asked for, so a custom clean must
    // leave them in place.
    EXPECT_EQ(keysOf(result.OutputPath).count("GPS:GPSLatitude"), 1u);
}

}  // namespace
}  // namespace nimbrel::scanner
