#include <gtest/gtest.h>

#include <algorithm>

#include "cleaner/profile.hpp"

namespace nimbrel::cleaner {
namespace {

using model::CleanRequest;
using Args = std::vector<std::string>;

// Written out by hand so that a changed removal table shows up here.
const Args kGPS = {"-gps:all=",         "-xmp:gps*=",
                   "-city=",            "-sub-location=",
                   "-province-state=",  "-state=",
                   "-country=",         "-country-primarylocationname=",
                   "-country-primarylocationcode=", "-countrycode=",
                   "-location=",        "-hometowncity=",
                   "-xmp:locationcreated*=", "-xmp:locationshown*="};
const Args kAuthor = {"-author=",         "-creator=", "-by-line=", "-artist=",    "-xpauthor=",       "-ownername=",
                      "-lastmodifiedby=", "-rights=",  "-credit=",  "-copyright=", "-copyrightnotice="};
const Args kCamera = {"-make=",      "-model=",    "-serialnumber=",         "-lensmodel=",         "-lensserialnumber=",
                      "-lensmake=", "-bodyserialnumber=", "-internalserialnumber=", "-cameraserialnumber=",
                      "-makernotes:all="};
const Args kSoftware = {"-software=", "-softwareversion=",     "-historysoftwareagent=", "-creatortool=",
                        "-producer=", "-applicationversion=", "-xmptoolkit="};
const Args kCompany = {"-company=", "-manager="};
const Args kComments = {"-comment=",  "-usercomment=",       "-xpcomment=", "-description=",
                        "-imagedescription=", "-caption-abstract=", "-xmp:description=", "-subject=",
                        "-keywords=", "-xpsubject=",          "-xpkeywords="};
const Args kTimestamps = {"-xmp:createdate=", "-xmp:modifydate=", "-xmp:metadatadate="};

Args concat(std::initializer_list<Args> parts) {
    Args out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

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

TEST(BuildArgs, Table) {
    const Args privacy58 = concat({kGPS, kAuthor, kCamera, kSoftware, kCompany, kComments, kTimestamps});
    const Args privacy55 = concat({kGPS, kAuthor, kCamera, kSoftware, kCompany, kComments});
    ASSERT_EQ(privacy58.size(), 58u);
    ASSERT_EQ(privacy55.size(), 55u);
    using Cats = std::vector<std::string>;
    struct Case {
        std::string name;
        CleanRequest in;
        Args out;
    } cases[] = {
        {"privacy", request("privacy"), privacy58},
        {"privacy keeping timestamps", request("privacy", true), privacy55},
        {"privacy ignores custom categories", request("privacy", false, Cats{"other"}), privacy58},
        {"all", request("all"), kAll},
        {"all ignores options", request("all", true, Cats{"gps"}), kAll},
        {"custom in the request's order", request("custom", false, Cats{"comments", "gps"}), concat({kComments, kGPS})},
        {"custom duplicates once", request("custom", false, Cats{"gps", "author", "gps", "author"}),
         concat({kGPS, kAuthor})},
        {"custom timestamps despite preserving", request("custom", true, Cats{"timestamps"}), kTimestamps},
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

TEST(BuildArgs, PrivacyEnds) {
    const auto full = BuildArgs(request("privacy"));
    EXPECT_EQ(full.front(), "-gps:all=");
    EXPECT_EQ(full.back(), "-xmp:metadatadate=");
    const auto kept = BuildArgs(request("privacy", true));
    EXPECT_EQ(kept.back(), "-xpkeywords=");
    EXPECT_NE(std::find(kept.begin(), kept.end(), "-xmp:description="), kept.end());
    for (const auto& date : kTimestamps) EXPECT_EQ(std::find(kept.begin(), kept.end(), date), kept.end()) << date;
}

TEST(BuildArgs, LeavesTheRequestAlone) {
    const auto before = request("custom", true, std::vector<std::string>{"timestamps", "gps", "gps"});
    auto r = before;
    const auto first = BuildArgs(r);
    const auto second = BuildArgs(r);
    EXPECT_EQ(first, second);
    EXPECT_EQ(r.CustomCategories, before.CustomCategories);
    EXPECT_EQ(r.Profile, before.Profile);
    EXPECT_EQ(r.PreserveTimestamps, before.PreserveTimestamps);

    // The privacy list is a copy too: building with timestamps must not grow it.
    (void)BuildArgs(request("privacy"));
    (void)BuildArgs(request("privacy"));
    EXPECT_EQ(privacyCategories, (std::vector<std::string>{"gps", "author", "camera", "software", "company", "comments"}));
}

TEST(BuildArgs, ArgsForCategoriesDeduplicatesInOrder) {
    EXPECT_EQ(argsForCategories({}), Args{});
    EXPECT_EQ(argsForCategories({"company", "other", "company", "gps"}), concat({kCompany, kGPS}));
}

}  // namespace
}  // namespace nimbrel::cleaner
