#include "scanner/catalog.hpp"

#include <algorithm>

#include "base/paths.hpp"
#include "scanner/classify.hpp"

namespace nimbrel::scanner {

namespace {

namespace cat = model::category_name;

bool contains(const std::vector<std::string>& set, std::string_view value) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

}  // namespace

const std::vector<CategoryRow>& Categories() {
    static const std::vector<CategoryRow> kRows = {
        // "-gps:all=" reaches only the EXIF GPS directory; XMP keeps its own copy
        // of the position (XMP-exif:GPSLatitude...), which a privacy clean must remove too.
        // Place names tell where a picture was taken as plainly as coordinates do.
        // A bare tag name reaches every group that holds it (IPTC:City and
        // XMP-photoshop:City alike); the XMP LocationCreated/LocationShown
        // structures are reported flattened, so their prefix takes every field.
        // The XMP place structures go by name: deleting a structure deletes its
        // fields, with the same bytes as "-xmp:locationcreated*=" at a twentieth of
        // ExifTool's cost, which it pays again for every file.
        // A video's place is QuickTime's GPSCoordinates (the Keys and
        // UserData copies alike) or a 3GPP location box.
        // "sublocation" and "destinationcity" have no argument: ExifTool defines no
        // tag of the first name, and the only tags of the second are Pentax maker
        // notes that it refuses to delete ("Can't delete Permanent tag").
        {.Name = cat::kGps,
         .Label = "GPS / Location",
         .Sensitive = true,
         .Custom = true,
         .Privacy = PrivacyClean::Removes,
         .Keywords = {"city", "sub-location", "sublocation", "province-state", "state", "country",
                      "country-primarylocationname", "country-primarylocationcode", "countrycode", "location",
                      "hometowncity", "destinationcity", "locationinformation"},
         .Substrings = {"gps"},
         .Prefixes = {"locationcreated", "locationshown", "locationaccuracy"},
         .RemovalArgs = {"-gps:all=", "-xmp:gps*=", "-city=", "-sub-location=", "-province-state=", "-state=",
                         "-country=", "-country-primarylocationname=", "-country-primarylocationcode=", "-countrycode=",
                         "-location=", "-hometowncity=", "-xmp:locationcreated=", "-xmp:locationshown=",
                         "-gpscoordinates=", "-locationinformation="}},
        // A copyright line usually names the photographer or the writer. In a
        // document, the names of everyone who commented or changed it, their
        // account ids, the ids of the sessions that edited it and the paths
        // of their folders say who worked on it as plainly.
        {.Name = cat::kAuthor,
         .Label = "Author / Creator",
         .Sensitive = true,
         .Custom = true,
         .Privacy = PrivacyClean::Removes,
         .Keywords = {"author",         "creator",           "by-line",          "artist",
                      "xpauthor",       "ownername",         "rights",           "credit",
                      "lastmodifiedby", "copyright",         "copyrightnotice",  "initial-creator",
                      "printed-by",     "commentauthors",    "commentinitials",  "changeauthors",
                      "people",         "editingsessionids", "attachedtemplate", "templatehref",
                      "workbookpath",   "filesharinguser"},
         .RemovalArgs = {"-author=", "-creator=", "-by-line=", "-artist=", "-xpauthor=", "-ownername=",
                         "-lastmodifiedby=", "-rights=", "-credit=", "-copyright=", "-copyrightnotice="}},
        // The maker notes go whole: they hold serial numbers and owner names that
        // ExifTool cannot delete one by one, and once Make is gone they can no
        // longer be read (so no check would see them) yet stay in the file.
        // Cameras such as Sony's repeat Make and Model in the thumbnail's IFD1,
        // which the plain names leave: named here, such files need no second pass.
        {.Name = cat::kCamera,
         .Label = "Camera / Device",
         .Sensitive = true,
         .Custom = true,
         .Privacy = PrivacyClean::Removes,
         .Keywords = {"make", "model", "serialnumber", "lensmodel", "lensserialnumber", "lensmake", "bodyserialnumber",
                      "internalserialnumber", "cameraserialnumber"},
         .RemovalArgs = {"-make=", "-model=", "-ifd1:make=", "-ifd1:model=", "-serialnumber=", "-lensmodel=",
                         "-lensserialnumber=", "-lensmake=", "-bodyserialnumber=", "-internalserialnumber=",
                         "-cameraserialnumber=", "-makernotes:all="}},
        {.Name = cat::kSoftware,
         .Label = "Software / Application",
         .Sensitive = true,
         .Custom = true,
         .Privacy = PrivacyClean::Removes,
         .Keywords = {"applicationversion", "application", "appversion", "generator"},
         .Substrings = {"software", "creatortool", "producer", "xmptoolkit"},
         .RemovalArgs = {"-software=", "-softwareversion=", "-historysoftwareagent=", "-creatortool=", "-producer=",
                         "-applicationversion=", "-xmptoolkit="}},
        {.Name = cat::kCompany,
         .Label = "Company / Manager",
         .Sensitive = true,
         .Custom = true,
         .Privacy = PrivacyClean::Removes,
         .Keywords = {"company", "manager", "printers", "printersettings"},
         .RemovalArgs = {"-company=", "-manager="}},
        {.Name = cat::kComments,
         .Label = "Comments / Descriptions",
         .Sensitive = true,
         .Custom = true,
         .Privacy = PrivacyClean::Removes,
         .Keywords = {"subject", "keywords", "xpsubject", "xpkeywords", "trackedchanges", "deletedtext",
                      "versionhistory"},
         .Substrings = {"comment", "description", "caption"},
         // A comment's date is a moment; a video track's handler description
         // ("VideoHandler") names the kind of track.
         .NotSubstrings = {"date", "handler"},
         .RemovalArgs = {"-comment=", "-usercomment=", "-xpcomment=", "-description=", "-imagedescription=",
                         "-caption-abstract=", "-xmp:description=", "-subject=", "-keywords=", "-xpsubject=",
                         "-xpkeywords="}},
        // Every date and time ExifTool knows ("-time:all=" is its group of them:
        // EXIF, IPTC, XMP, PNG, PDF and QuickTime dates, sub-seconds and time
        // zones), wherever it can write them. GPS dates matched "gps" above; the
        // colour profile's date never gets here. An exposure or self-timer
        // setting is a camera setting, not a moment. A document's editing time
        // and last print say when it was worked on.
        {.Name = cat::kTimestamps,
         .Label = "Timestamps",
         .Sensitive = true,
         .Custom = true,
         .Privacy = PrivacyClean::RemovesUnlessPreserved,
         .Keywords = {"editing-duration", "lastprinted"},
         .Substrings = {"date", "time"},
         // Whether a document's links are current is no moment either, nor
         // are a video's time scale and its preview, poster and selection
         // positions.
         .NotSubstrings = {"exposuretime", "selftimer", "uptodate", "timescale", "previewtime", "postertime",
                           "selectiontime", "currenttime"},
         .RemovalArgs = {"-time:all="}},
        {.Name = cat::kOther, .Label = "Other"},
    };
    return kRows;
}

const std::vector<FormatRow>& Formats() {
    // MPO is a JPEG holding more than one picture; "Extended WEBP" a WebP with
    // metadata chunks. Office and OpenDocument files are packages ExifTool
    // only reads: Nimbrel writes them itself. A video's type follows its
    // brand, not its name: a phone's ".mp4" may read as MOV or M4V.
    static const std::vector<FormatRow> kRows = {
        {"JPEG", {".jpg", ".jpeg"}, {"JPEG", "MPO"}, Cleaning::ExifToolWrite},
        {"PNG", {".png"}, {"PNG"}, Cleaning::ExifToolWrite},
        {"TIFF", {".tif", ".tiff"}, {"TIFF"}, Cleaning::ExifToolWrite},
        {"WebP", {".webp"}, {"WEBP", "Extended WEBP"}, Cleaning::ExifToolWrite},
        {"HEIF", {".heic", ".heif"}, {"HEIC", "HEIF"}, Cleaning::ExifToolWrite},
        {"PDF", {".pdf"}, {"PDF"}, Cleaning::ExifToolWriteAndPdfRewrite},
        {"Word", {".docx"}, {"DOCX"}, Cleaning::Package},
        {"Excel", {".xlsx"}, {"XLSX"}, Cleaning::Package},
        {"PowerPoint", {".pptx"}, {"PPTX"}, Cleaning::Package},
        {"ODF text", {".odt"}, {"ODT"}, Cleaning::Package},
        {"ODF spreadsheet", {".ods"}, {"ODS"}, Cleaning::Package},
        {"ODF presentation", {".odp"}, {"ODP"}, Cleaning::Package},
        {"MP4", {".mp4", ".m4v"}, {"MP4", "M4V"}, Cleaning::Video},
        {"QuickTime", {".mov"}, {"MOV"}, Cleaning::Video},
        {"3GP", {".3gp"}, {"3GP"}, Cleaning::Video},
    };
    return kRows;
}

const FormatRow* FormatOf(std::string_view path) {
    const std::string ext = LowerExtension(path);
    for (const auto& row : Formats())
        if (contains(row.Extensions, ext)) return &row;
    return nullptr;
}

bool IsSupported(std::string_view path) { return FormatOf(path) != nullptr; }

bool IsWritable(std::string_view path) {
    const FormatRow* format = FormatOf(path);
    return format && format->Clean != Cleaning::InspectOnly;
}

bool IsPackage(std::string_view path) {
    const FormatRow* format = FormatOf(path);
    return format && format->Clean == Cleaning::Package;
}

bool IsVideo(std::string_view path) {
    const FormatRow* format = FormatOf(path);
    return format && format->Clean == Cleaning::Video;
}

bool NeedsPdfRewrite(std::string_view path) {
    const FormatRow* format = FormatOf(path);
    return format && format->Clean == Cleaning::ExifToolWriteAndPdfRewrite;
}

model::Category CategoryOfTag(std::string_view tag) { return detail::Classify("", tag).Category; }

const std::vector<std::string>& CategoryRemovalArgs(std::string_view category) {
    static const std::vector<std::string> kNone;
    for (const auto& row : Categories())
        if (row.Name == category) return row.RemovalArgs;
    return kNone;
}

bool detail::IsSupportedFileType(std::string_view fileType) {
    return std::any_of(Formats().begin(), Formats().end(),
                       [&](const FormatRow& row) { return contains(row.FileTypes, fileType); });
}

}  // namespace nimbrel::scanner
