#include "scanner/classify.hpp"

#include <algorithm>

#include "base/paths.hpp"
#include "base/utf8.hpp"

namespace nimbrel::scanner {

namespace {

namespace cat = model::category_name;

bool isICCGroup(std::string_view group) { return group.substr(0, 3) == "ICC"; }

struct categoryRule {
    model::Category Category;
    std::vector<std::string> Keywords;
    std::vector<std::string> Substrings;
    std::vector<std::string> RemovalArgs;
    // Tried after Keywords and Substrings: a tag name that begins with one of them.
    std::vector<std::string> Prefixes = {};
    // Matched names that are not what the rule is about; they fall through to the next rule.
    std::vector<std::string> NotSubstrings = {};
};

const std::vector<std::string> supportedExtensions = {".jpg",  ".jpeg", ".png", ".tif",  ".tiff", ".webp",
                                                      ".heic", ".heif", ".pdf", ".docx", ".xlsx", ".pptx"};
const std::vector<std::string> writableExtensions = {".jpg",  ".jpeg", ".png",  ".tif", ".tiff",
                                                     ".webp", ".heic", ".heif", ".pdf"};

const std::vector<categoryRule> categoryRules = {
    // "-gps:all=" reaches only the EXIF GPS directory; XMP keeps its own copy
    // of the position (XMP-exif:GPSLatitude...), which a privacy clean must remove too.
    // Place names tell where a picture was taken as plainly as coordinates do.
    // A bare tag name reaches every group that holds it (IPTC:City and
    // XMP-photoshop:City alike); the XMP LocationCreated/LocationShown
    // structures are reported flattened, so their prefix takes every field.
    // The XMP place structures go by name: deleting a structure deletes its
    // fields, with the same bytes as "-xmp:locationcreated*=" at a twentieth of
    // ExifTool's cost, which it pays again for every file.
    // "sublocation" and "destinationcity" have no argument: ExifTool defines no
    // tag of the first name, and the only tags of the second are Pentax maker
    // notes that it refuses to delete ("Can't delete Permanent tag").
    {cat::GPS,
     {"city", "sub-location", "sublocation", "province-state", "state", "country", "country-primarylocationname",
      "country-primarylocationcode", "countrycode", "location", "hometowncity", "destinationcity"},
     {"gps"},
     {"-gps:all=", "-xmp:gps*=", "-city=", "-sub-location=", "-province-state=", "-state=", "-country=",
      "-country-primarylocationname=", "-country-primarylocationcode=", "-countrycode=", "-location=", "-hometowncity=",
      "-xmp:locationcreated=", "-xmp:locationshown="},
     {"locationcreated", "locationshown"}},
    // A copyright line usually names the photographer or the writer.
    {cat::Author,
     {"author", "creator", "by-line", "artist", "xpauthor", "ownername", "rights", "credit", "lastmodifiedby",
      "copyright", "copyrightnotice"},
     {},
     {"-author=", "-creator=", "-by-line=", "-artist=", "-xpauthor=", "-ownername=", "-lastmodifiedby=", "-rights=",
      "-credit=", "-copyright=", "-copyrightnotice="}},
    {cat::Camera,
     {"make", "model", "serialnumber", "lensmodel", "lensserialnumber", "lensmake", "bodyserialnumber",
      "internalserialnumber", "cameraserialnumber"},
     {},
     // The maker notes go whole: they hold serial numbers and owner names that
     // ExifTool cannot delete one by one, and once Make is gone they can no
     // longer be read (so no check would see them) yet stay in the file.
     // Cameras such as Sony's repeat Make and Model in the thumbnail's IFD1,
     // which the plain names leave: named here, such files need no second pass.
     {"-make=", "-model=", "-ifd1:make=", "-ifd1:model=", "-serialnumber=", "-lensmodel=", "-lensserialnumber=",
      "-lensmake=", "-bodyserialnumber=", "-internalserialnumber=", "-cameraserialnumber=", "-makernotes:all="}},
    {cat::Software,
     {"applicationversion"},
     {"software", "creatortool", "producer", "xmptoolkit"},
     {"-software=", "-softwareversion=", "-historysoftwareagent=", "-creatortool=", "-producer=",
      "-applicationversion=", "-xmptoolkit="}},
    {cat::Company, {"company", "manager"}, {}, {"-company=", "-manager="}},
    {cat::Comments,
     {"subject", "keywords", "xpsubject", "xpkeywords"},
     {"comment", "description", "caption"},
     {"-comment=", "-usercomment=", "-xpcomment=", "-description=", "-imagedescription=", "-caption-abstract=",
      "-xmp:description=", "-subject=", "-keywords=", "-xpsubject=", "-xpkeywords="}},
    // Every date and time ExifTool knows ("-time:all=" is its group of them:
    // EXIF, IPTC, XMP, PNG, PDF and QuickTime dates, sub-seconds and time
    // zones), wherever it can write them. GPS dates matched "gps" above; the
    // colour profile's date never gets here. An exposure or self-timer
    // setting is a camera setting, not a moment.
    {cat::Timestamps, {}, {"date", "time"}, {"-time:all="}, {}, {"exposuretime", "selftimer"}},
};

// ExifTool's File:FileType values of the formats Nimbrel inspects.
const std::vector<std::string> supportedFileTypes = {"JPEG", "MPO",  "PNG", "TIFF", "WEBP", "Extended WEBP",
                                                     "HEIC", "HEIF", "PDF", "DOCX", "XLSX", "PPTX"};

bool contains(const std::vector<std::string>& set, const std::string& value) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

}  // namespace

bool IsSupported(std::string_view path) { return contains(supportedExtensions, LowerExtension(path)); }
bool IsWritable(std::string_view path) { return contains(writableExtensions, LowerExtension(path)); }
bool detail::IsSupportedFileType(std::string_view fileType) {
    return std::find(supportedFileTypes.begin(), supportedFileTypes.end(), fileType) != supportedFileTypes.end();
}

detail::Classification detail::Classify(std::string_view group, std::string_view tag) {
    // A colour profile describes the display, not the person: its
    // ProfileDescription and ProfileDateTime would otherwise read as a comment
    // and a timestamp on every photo that carries one.
    if (isICCGroup(group)) return {cat::Other, false, false};
    const std::string t = utf8::ToLower(tag);
    for (const auto& rule : categoryRules) {
        const auto within = [&](const std::vector<std::string>& parts) {
            return std::any_of(parts.begin(), parts.end(),
                               [&](const std::string& s) { return t.find(s) != std::string::npos; });
        };
        const bool matched = (contains(rule.Keywords, t) || within(rule.Substrings) ||
                              std::any_of(rule.Prefixes.begin(), rule.Prefixes.end(),
                                          [&](const std::string& p) { return t.rfind(p, 0) == 0; })) &&
                             !within(rule.NotSubstrings);
        if (matched) return {rule.Category, true, true};
    }
    return {cat::Other, false, false};
}

const std::vector<std::string>& CategoryRemovalArgs(std::string_view category) {
    static const std::vector<std::string> none;
    for (const auto& rule : categoryRules)
        if (rule.Category == category) return rule.RemovalArgs;
    return none;
}

}  // namespace nimbrel::scanner
