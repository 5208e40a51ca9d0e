#include <gtest/gtest.h>

#include "scanner/classify.hpp"

namespace nimbrel::scanner {
namespace {

TEST(Formats, SupportedAndWritableByExtension) {
    struct Case {
        std::string path;
        bool supported, writable;
    } cases[] = {
        {"/p/IMG_1.JPG", true, true},    {"a.jpeg", true, true},        {"a.png", true, true},
        {"a.tif", true, true},           {"a.TIFF", true, true},        {"a.webp", true, true},
        {"a.heic", true, true},          {"a.HEIF", true, true},        {"a.pdf", true, true},
        {"a.Docx", true, false},         {"a.xlsx", true, false},       {"a.pptx", true, false},
        {"report.pdf.txt", false, false}, {"noextension", false, false}, {"", false, false},
        {"/my.folder/notes", false, false}, {"a.jpg ", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSupported(c.path), c.supported) << c.path;
        EXPECT_EQ(IsWritable(c.path), c.writable) << c.path;
    }
}

TEST(Classify, Table) {
    struct Case {
        std::string group, tag, category;
        bool sensitive, removable;
    } cases[] = {
        {"IFD0", "Model", "camera", true, true},
        {"IFD0", "CameraModelName", "other", false, false},
        {"GPS", "GPSDateStamp", "gps", true, true},
        {"XMP-exif", "GPSLatitude", "gps", true, true},
        {"IFD0", "ModifyDate", "timestamps", true, false},
        {"XMP-xmp", "CreateDate", "timestamps", true, true},
        {"xmp-lower", "CreateDate", "timestamps", true, false},
        {"XM", "CreateDate", "timestamps", true, false},
        {"ExifIFD", "ExposureTime", "timestamps", true, false},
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
    };
    for (const auto& c : cases) {
        const auto got = Classify(c.group, c.tag);
        EXPECT_EQ(got.Category, c.category) << c.group << ":" << c.tag;
        EXPECT_EQ(got.Sensitive, c.sensitive) << c.group << ":" << c.tag;
        EXPECT_EQ(got.Removable, c.removable) << c.group << ":" << c.tag;
    }
}

TEST(Classify, RemovalArgumentsPerCategory) {
    EXPECT_EQ(CategoryRemovalArgs("gps"), (std::vector<std::string>{"-gps:all=", "-xmp:gps*="}));
    EXPECT_TRUE(CategoryRemovalArgs("other").empty());
    EXPECT_TRUE(CategoryRemovalArgs("GPS").empty());
    EXPECT_TRUE(CategoryRemovalArgs("").empty());
    const std::pair<std::string, size_t> sizes[] = {{"author", 9},   {"camera", 9},   {"software", 7},
                                                    {"company", 2},  {"comments", 11}, {"timestamps", 3}};
    for (const auto& [category, size] : sizes) EXPECT_EQ(CategoryRemovalArgs(category).size(), size) << category;
    EXPECT_EQ(CategoryRemovalArgs("timestamps").back(), "-xmp:metadatadate=");
}

}  // namespace
}  // namespace nimbrel::scanner
