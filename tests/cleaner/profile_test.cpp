/*
 * Pins down the ExifTool arguments that a clean request turns into, without running ExifTool or
 * touching a file. BuildArgs goes from the profile, the custom categories and the timestamp option
 * to one ordered argument list, and ArgsForCategories does the joining and drops repeats.
 * ToolkitArgs separately decides what is written to the XMP toolkit tag, from the request and the
 * metadata read before. Comparisons are exact, so a change in order fails just as a missing
 * argument does.
 */
#include <gtest/gtest.h>

#include "cleaner/profile.hpp"
#include "support/removal_args.hpp"

namespace nimbrel::cleaner {
namespace {

using detail::ArgsForCategories;
using model::CleanRequest;
using Args = std::vector<std::string>;

// One list per category, so that the expected results below can be put together from whole
// categories.
const Args& kGPS = testing::ExpectedRemovalArgs("gps");
const Args& kAuthor = testing::ExpectedRemovalArgs("author");
const Args& kCamera = testing::ExpectedRemovalArgs("camera");
const Args& kSoftware = testing::ExpectedRemovalArgs("software");
const Args& kCompany = testing::ExpectedRemovalArgs("company");
const Args& kComments = testing::ExpectedRemovalArgs("comments");
const Args& kTimestamps = testing::ExpectedRemovalArgs("timestamps");

// Joins the lists in the order given and drops nothing, so an argument that BuildArgs repeats by
// mistake is not hidden by the expected side.
Args concat(std::initializer_list<Args> parts) {
    Args out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An absent category list and an empty one are different values here. The table has a row for
// both, and both must give no arguments.
CleanRequest request(const std::string& profile, bool preserve = false,
                     std::optional<std::vector<std::string>> custom = std::nullopt) {
    CleanRequest r;
    r.Profile = profile;
    r.PreserveTimestamps = preserve;
    r.CustomCategories = std::move(custom);
    return r;
}

// Everything but the colour profile and the orientation, which the picture needs.
const Args kAll = {"-all=", "--icc_profile:all", "-tagsfromfile", "@", "-orientation"};
// Removing timestamps without the position keeps the GPS fix's own date and time.
const Args kGpsTimesKept = {"--gps:gpsdatestamp", "--gps:gpstimestamp"};

TEST(BuildArgs, Table) {
    const Args privacy60 = concat({kGPS, kAuthor, kCamera, kSoftware, kCompany, kComments, kTimestamps});
    const Args privacy59 = concat({kGPS, kAuthor, kCamera, kSoftware, kCompany, kComments});
    // The sizes catch a category list that has shrunk or come back empty, which would otherwise
    // make the comparisons weaker. 60 against 59 also shows that timestamps add a single argument
    // to privacy.
    ASSERT_EQ(privacy60.size(), 60u);
    ASSERT_EQ(privacy59.size(), 59u);
    using Cats = std::vector<std::string>;
    // Names are matched exactly, so "GPS" or "ALL" gives no arguments instead of a near guess. The
    // option to preserve timestamps affects privacy only: a custom request that names them removes
    // them anyway, and adds the two GPS exclusions unless gps is also chosen.
    struct Case {
        std::string name;
        CleanRequest in;
        Args out;
    } cases[] = {
        {"privacy", request("privacy"), privacy60},
        {"privacy keeping timestamps", request("privacy", true), privacy59},
        {"privacy ignores custom categories", request("privacy", false, Cats{"other"}), privacy60},
        {"all", request("all"), kAll},
        {"all ignores options", request("all", true, Cats{"gps"}), kAll},
        {"custom in the request's order", request("custom", false, Cats{"comments", "gps"}), concat({kComments, kGPS})},
        {"custom duplicates once", request("custom", false, Cats{"gps", "author", "gps", "author"}),
         concat({kGPS, kAuthor})},
        {"custom timestamps despite preserving", request("custom", true, Cats{"timestamps"}),
         concat({kTimestamps, kGpsTimesKept})},
        {"custom timestamps with gps", request("custom", false, Cats{"timestamps", "gps"}),
         concat({kTimestamps, kGPS})},
        {"custom empty", request("custom", false, Cats{}), {}},
        {"custom absent", request("custom"), {}},
        {"custom other only", request("custom", false, Cats{"other"}), {}},
        {"custom unknown and wrong-case categories", request("custom", false, Cats{"GPS", "location", ""}), {}},
        {"wrong-case privacy", request("Privacy"), {}},
        {"wrong-case all", request("ALL"), {}},
        {"wrong-case custom", request("Custom", false, Cats{"gps"}), {}},
        {"empty profile", request(""), {}},
        {"unknown profile", request("everything"), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildArgs(c.in), c.out) << c.name;
}

// Built afresh each time: nothing carries over from one request to the next.
TEST(BuildArgs, SameRequestSameArguments) {
    // The first request repeats gps, so a record of categories already seen that outlived the call
    // would make the second result shorter.
    for (const auto& r : {request("custom", true, std::vector<std::string>{"timestamps", "gps", "gps"}),
                          request("privacy"), request("privacy", true)}) {
        const auto first = BuildArgs(r);
        EXPECT_EQ(BuildArgs(r), first) << r.Profile;
    }
}

TEST(ToolkitArgs, TheFilesOwnToolkitWhileSoftwareStaysElseNone) {
    using model::MetadataEntry;
    // The same metadata with and without a toolkit entry: the second list keeps only Creator.
    const std::vector<MetadataEntry> own = {
        {"XMP-dc", "Creator", "Creator", "Jane", "author", true, true},
        {"XMP-x", "XMPToolkit", "XMP Toolkit", "Adobe XMP Core 5.6", "software", true, true}};
    const std::vector<MetadataEntry> none = {own[0]};
    using Cats = std::vector<std::string>;
    struct Case {
        std::string name;
        CleanRequest in;
        // No value means that the metadata was not read, which must give the same result as a list
        // without a toolkit entry.
        std::optional<std::vector<MetadataEntry>> entries;
        Args out;
    } cases[] = {
        {"software kept, own toolkit",
         request("custom", false, Cats{"author"}),
         own,
         {"-xmp-x:xmptoolkit=Adobe XMP Core 5.6"}},
        {"software kept, no toolkit", request("custom", false, Cats{"author"}), none, {"-xmp-x:xmptoolkit="}},
        {"software kept, nothing read", request("custom", false, Cats{"author"}), std::nullopt, {"-xmp-x:xmptoolkit="}},
        {"privacy removes software", request("privacy", true), own, {"-xmp-x:xmptoolkit="}},
        {"all removes software", request("all"), own, {"-xmp-x:xmptoolkit="}},
    };
    // ExifTool puts its own name in this tag when it writes XMP, so the tag is set explicitly in
    // each case. The file's own value is written back only if the request leaves software alone;
    // otherwise the empty value keeps the tag out.
    for (const auto& c : cases) EXPECT_EQ(detail::ToolkitArgs(c.entries, c.in), c.out) << c.name;
}

TEST(BuildArgs, ArgsForCategoriesDeduplicatesInOrder) {
    EXPECT_EQ(ArgsForCategories({}), Args{});
    // "other" has no arguments and the second "company" is dropped, which leaves company and then
    // gps, in order of first mention.
    EXPECT_EQ(ArgsForCategories({"company", "other", "company", "gps"}), concat({kCompany, kGPS}));
}

}  // namespace
}  // namespace nimbrel::cleaner
