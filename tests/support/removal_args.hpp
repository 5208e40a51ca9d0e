#pragma once
// The ExifTool removal arguments of each category, written out by hand once:
// the category table and the clean profiles are both checked against these,
// so a changed removal list shows up in the tests.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nimbrel::testing {

using RemovalArgs = std::vector<std::string>;

// In the categories' own order, which is also the privacy clean's.
inline const std::vector<std::pair<std::string, RemovalArgs>>& ExpectedRemovalArgs() {
    static const std::vector<std::pair<std::string, RemovalArgs>> table = {
        {"gps",
         {"-gps:all=", "-xmp:gps*=", "-city=", "-sub-location=", "-province-state=", "-state=", "-country=",
          "-country-primarylocationname=", "-country-primarylocationcode=", "-countrycode=", "-location=",
          "-hometowncity=", "-xmp:locationcreated=", "-xmp:locationshown=", "-gpscoordinates=",
          "-locationinformation="}},
        {"author",
         {"-author=", "-creator=", "-by-line=", "-artist=", "-xpauthor=", "-ownername=", "-lastmodifiedby=", "-rights=",
          "-credit=", "-copyright=", "-copyrightnotice="}},
        {"camera",
         {"-make=", "-model=", "-ifd1:make=", "-ifd1:model=", "-serialnumber=", "-lensmodel=", "-lensserialnumber=",
          "-lensmake=", "-bodyserialnumber=", "-internalserialnumber=", "-cameraserialnumber=", "-makernotes:all="}},
        {"software",
         {"-software=", "-softwareversion=", "-historysoftwareagent=", "-creatortool=", "-producer=",
          "-applicationversion=", "-xmptoolkit="}},
        {"company", {"-company=", "-manager="}},
        // A JPEG comment (File:Comment) goes with the comments.
        {"comments",
         {"-comment=", "-usercomment=", "-xpcomment=", "-description=", "-imagedescription=", "-caption-abstract=",
          "-xmp:description=", "-subject=", "-keywords=", "-xpsubject=", "-xpkeywords="}},
        // Every date ExifTool knows, in its "Time" group.
        {"timestamps", {"-time:all="}},
    };
    return table;
}

// The expected arguments of one category; none for any other name.
inline const RemovalArgs& ExpectedRemovalArgs(std::string_view category) {
    static const RemovalArgs none;
    for (const auto& [name, args] : ExpectedRemovalArgs())
        if (name == category) return args;
    return none;
}

}  // namespace nimbrel::testing
