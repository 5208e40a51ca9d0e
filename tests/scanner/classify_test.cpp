/*
 * Table-driven checks of the rules that decide which files are handled and what each metadata
 * entry means. Paths are judged by extension alone, entries by group and tag name, and ExifTool's
 * file types by exact name. The categories that Classify returns are also the keys for
 * CategoryRemovalArgs, so the spelling of a category has to agree between the two.
 */
#include <gtest/gtest.h>

#include "scanner/catalog.hpp"
#include "scanner/classify.hpp"
#include "support/removal_args.hpp"

namespace nimbrel::scanner {
namespace {

// Only the last extension of the final path component counts, and its case does not matter. So
// a.txt.pdf is a PDF but report.pdf.txt is not, and the dot in /my.pdf/notes belongs to a
// directory. A bare pdf has no extension, and the trailing space in "a.jpg " makes it a different
// one. Macro-enabled and template variants such as .docm, .dotx and .ott are refused although
// their plain relatives are accepted.
TEST(Formats, SupportedWritableAndRewrittenByExtension) {
    // Supported and writable agree in every row, yet they are separate columns because they test
    // separate functions. A row for a format that can be read but not written would set only the
    // first.
    struct Case {
        std::string path;
        bool supported, writable, pdfRewrite;
    } cases[] = {
        {"/p/IMG_1.JPG", true, true, false},
        {"a.jpeg", true, true, false},
        {"a.png", true, true, false},
        {"a.tif", true, true, false},
        {"a.TIFF", true, true, false},
        {"a.webp", true, true, false},
        {"a.heic", true, true, false},
        {"a.HEIF", true, true, false},
        {"a.pdf", true, true, true},
        {"/d/Report.PDF", true, true, true},
        {"a.Docx", true, true, false},
        {"a.xlsx", true, true, false},
        {"a.pptx", true, true, false},
        {"a.odt", true, true, false},
        {"a.ODS", true, true, false},
        {"a.odp", true, true, false},
        {"a.docm", false, false, false},
        {"a.dotx", false, false, false},
        {"a.ott", false, false, false},
        {"report.pdf.txt", false, false, false},
        {"a.txt.pdf", true, true, true},
        {"noextension", false, false, false},
        {"pdf", false, false, false},
        {"", false, false, false},
        {"/my.folder/notes", false, false, false},
        {"/my.pdf/notes", false, false, false},
        {"a.jpg ", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSupported(c.path), c.supported) << c.path;
        EXPECT_EQ(IsWritable(c.path), c.writable) << c.path;
        // True just for the .pdf rows. Every other writable format in the table must answer false.
        EXPECT_EQ(NeedsPdfRewrite(c.path), c.pdfRewrite) << c.path;
    }
}

// The group is looked at before the tag: a group starting with upper-case ICC makes even
// GPSLatitude "other". That prefix is case-sensitive and must stand at the start, so icc_profile,
// IC and XMP-ICC are classified by tag as usual. Tag names ignore case, as ARTIST and LOCATION
// show. Location wins over time, which is why GPSDateStamp is "gps" and not "timestamps".
TEST(Classify, Table) {
    // In these rows the two flags follow from the category: "other" is neither sensitive nor
    // removable, and each remaining category is both. A new row that breaks this pattern would be
    // a change of rule, not just another name.
    struct Case {
        std::string group, tag, category;
        bool sensitive, removable;
    } cases[] = {
        {"IFD0", "Model", "camera", true, true},
        {"IFD0", "CameraModelName", "other", false, false},
        {"GPS", "GPSDateStamp", "gps", true, true},
        {"XMP-exif", "GPSLatitude", "gps", true, true},
        // Every date and time, in whatever group, is a timestamp ExifTool can remove.
        {"IFD0", "ModifyDate", "timestamps", true, true},
        {"ExifIFD", "DateTimeOriginal", "timestamps", true, true},
        {"ExifIFD", "OffsetTimeOriginal", "timestamps", true, true},
        {"ExifIFD", "SubSecTimeDigitized", "timestamps", true, true},
        {"IPTC", "DateCreated", "timestamps", true, true},
        {"IPTC", "TimeCreated", "timestamps", true, true},
        {"PNG", "CreationTime", "timestamps", true, true},
        {"PDF", "ModifyDate", "timestamps", true, true},
        {"QuickTime", "MediaCreateDate", "timestamps", true, true},
        {"XMP-xmp", "CreateDate", "timestamps", true, true},
        {"xmp-lower", "CreateDate", "timestamps", true, true},
        {"XM", "CreateDate", "timestamps", true, true},
        {"GPS", "GPSTimeStamp", "gps", true, true},
        // Camera settings that only sound like moments.
        {"ExifIFD", "ExposureTime", "other", false, false},
        {"Canon", "SelfTimer", "other", false, false},
        {"IFD0", "ImageDescription", "comments", true, true},
        {"XMP-dc", "Subject", "comments", true, true},
        {"XMP-x", "XMPToolkit", "software", true, true},
        {"XMP-xmp", "CreatorTool", "software", true, true},
        {"XMP-dc", "Creator", "author", true, true},
        {"XMP-iptcCore", "CreatorCity", "other", false, false},
        {"IPTC", "By-line", "author", true, true},
        {"XMP-xmpMM", "Manager", "company", true, true},
        {"PDF", "Producer", "software", true, true},
        {"ExifIFD", "UserComment", "comments", true, true},
        {"IFD0", "ARTIST", "author", true, true},
        {"IFD0", "", "other", false, false},
        {"PNG", "ImageWidth", "other", false, false},
        // A JPEG comment is user text like any other comment.
        {"File", "Comment", "comments", true, true},
        // A colour profile's entries are never personal, whatever their names say.
        {"ICC_Profile", "ProfileDescription", "other", false, false},
        {"ICC_Profile", "ProfileCopyright", "other", false, false},
        {"ICC-header", "ProfileDateTime", "other", false, false},
        {"ICC-header", "DeviceModel", "other", false, false},
        {"ICC-view", "ViewingCondDesc", "other", false, false},
        {"ICC-meas", "MeasurementIlluminant", "other", false, false},
        {"ICC_Profile", "GPSLatitude", "other", false, false},
        {"ICC", "Make", "other", false, false},
        {"IC", "ProfileDescription", "comments", true, true},
        {"icc_profile", "ProfileDescription", "comments", true, true},
        {"XMP-ICC", "ProfileDateTime", "timestamps", true, true},
        // Place names are locations.
        {"IPTC", "City", "gps", true, true},
        {"IPTC", "Sub-location", "gps", true, true},
        {"XMP-iptcExt", "Sublocation", "gps", true, true},
        {"IPTC", "Province-State", "gps", true, true},
        {"XMP-photoshop", "State", "gps", true, true},
        {"XMP-photoshop", "Country", "gps", true, true},
        {"IPTC", "Country-PrimaryLocationName", "gps", true, true},
        {"IPTC", "Country-PrimaryLocationCode", "gps", true, true},
        {"XMP-iptcCore", "CountryCode", "gps", true, true},
        {"XMP-iptcCore", "LOCATION", "gps", true, true},
        {"Casio", "HometownCity", "gps", true, true},
        {"Pentax", "DestinationCity", "gps", true, true},
        {"XMP-iptcExt", "LocationCreated", "gps", true, true},
        {"XMP-iptcExt", "LocationCreatedCity", "gps", true, true},
        {"XMP-iptcExt", "LocationShownSublocation", "gps", true, true},
        {"XMP-iptcExt", "LocationShownWorldRegion", "gps", true, true},
        // Whole names only: neither part of a name nor a longer one.
        {"XMP-iptcExt", "SubLocationName", "other", false, false},
        {"XMP-iptcExt", "LocationName", "other", false, false},
        {"XMP-iptcExt", "PreviousLocationCreated", "other", false, false},
        {"XMP-photoshop", "Statement", "other", false, false},
        {"XMP-iptcExt", "CountryName", "other", false, false},
        // A copyright line names a person.
        {"IFD0", "Copyright", "author", true, true},
        {"IPTC", "CopyrightNotice", "author", true, true},
        {"Photoshop", "CopyrightFlag", "other", false, false},
        {"XMP-xmpRights", "Marked", "other", false, false},
    };
    // Similar names must not leak into each other's category. Creator is "author", CreatorTool is
    // "software" and CreatorCity is "other"; likewise Model is "camera" while CameraModelName is
    // "other".
    for (const auto& c : cases) {
        const auto got = detail::Classify(c.group, c.tag);
        // The group and tag are printed on failure, because the same tag can appear under several
        // groups with different results, as ProfileDescription does.
        EXPECT_EQ(got.Category, c.category) << c.group << ":" << c.tag;
        EXPECT_EQ(got.Sensitive, c.sensitive) << c.group << ":" << c.tag;
        EXPECT_EQ(got.Removable, c.removable) << c.group << ":" << c.tag;
    }
}

// The expected arguments live in a shared test-support table, so a change to the arguments of a
// category has to be made there as well.
TEST(Classify, RemovalArgumentsPerCategory) {
    const auto& table = testing::ExpectedRemovalArgs();
    // The loop below would pass on an empty or shortened table, so the size is fixed first. Seven
    // is also the number of categories other than "other" in the Classify table above: camera,
    // gps, timestamps, comments, software, author and company.
    ASSERT_EQ(table.size(), 7u);
    for (const auto& [category, args] : table) EXPECT_EQ(CategoryRemovalArgs(category), args) << category;
    // A category without removal arguments gives an empty list, not an error. Upper-case GPS is
    // among them, so a caller has to pass the category exactly as Classify returns it, in lower
    // case.
    for (const std::string category : {"other", "GPS", ""})
        EXPECT_TRUE(CategoryRemovalArgs(category).empty()) << category;
}

// Unlike extensions, type names are compared exactly: "JPEG" is accepted, while "jpeg", "Jpeg" and
// "JPEG " with a trailing space are not.
TEST(Formats, SupportedFileTypesAreExifToolsOwnNames) {
    // One format can be reported under more than one name, so WEBP and Extended WEBP each need to
    // be accepted.
    for (const std::string type :
         {"JPEG", "MPO", "PNG", "TIFF", "WEBP", "Extended WEBP", "HEIC", "HEIF", "PDF", "DOCX", "XLSX", "PPTX"})
        EXPECT_TRUE(detail::IsSupportedFileType(type)) << type;
    // APNG and BigTIFF contain the names of accepted types, so a substring match would wrongly let
    // them through. The empty string is refused too.
    for (const std::string type : {"TXT", "ZIP", "jpeg", "Jpeg", "GIF", "APNG", "BigTIFF", "DNG", "ICC", "", "JPEG "})
        EXPECT_FALSE(detail::IsSupportedFileType(type)) << type;
}

}  // namespace
}  // namespace nimbrel::scanner
