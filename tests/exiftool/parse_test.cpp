#include <gtest/gtest.h>

#include "exiftool/parse.hpp"

namespace nimbrel::exiftool {
namespace {

std::vector<RawTag> tagsOf(std::string_view json) {
    auto raw = ParseJSON(json);
    EXPECT_TRUE(raw.ok()) << (raw ? "" : raw.message());
    return raw ? raw->Tags : std::vector<RawTag>{};
}

TEST(ParseJSON, KeysAreSplitSortedAndFiltered) {
    auto raw = ParseJSON(R"([{
        "SourceFile": "./a.jpg",
        "XMP:Creator": "x", "XMP-dc:Creator": "y", "IFD0:Make": "Canon", "IFD0:make": "lower",
        "A:B:C": 1, "Trailing:": "t", "NoColon": "dropped", ":Lead": "dropped",
        "ExifTool:Warning": "w", "ExifTool:Error": "e", "ExifTool:ExifToolVersion": 12.57,
        "File:FileSize": "1 kB", "System:FileName": "a.jpg", "ZIP:ZipCompression": 8,
        "file:Kept": "k", "ZIP2:Kept": "k2", "Other:SourceFile": "s", "Null:Tag": null
    }, {"Second:Tag": "ignored"}])");
    ASSERT_TRUE(raw.ok()) << raw.message();
    EXPECT_EQ(raw->SourceFile, "./a.jpg");
    EXPECT_EQ(raw->Warning, "w");
    EXPECT_EQ(raw->Error, "e");
    const std::vector<RawTag> expected = {
        {"A:B", "C", "1"},           {"IFD0", "Make", "Canon"}, {"IFD0", "make", "lower"},
        {"Null", "Tag", ""},         {"Other", "SourceFile", "s"}, {"Trailing", "", "t"},
        {"XMP-dc", "Creator", "y"},  {"XMP", "Creator", "x"},  {"ZIP2", "Kept", "k2"},
        {"file", "Kept", "k"},
    };
    // Byte order of whole keys: "XMP-dc:" sorts before "XMP:" because '-' < ':'.
    EXPECT_EQ(raw->Tags, expected);
}

TEST(ParseJSON, DuplicateKeyKeepsItsLastValue) {
    EXPECT_EQ(tagsOf(R"([{"G:T":"first","G:T":"last"}])"), (std::vector<RawTag>{{"G", "T", "last"}}));
}

TEST(ParseJSON, Failures) {
    struct Case {
        std::string output, message;
    } cases[] = {
        {"", "parsing exiftool JSON output: "},
        {"garbage", "parsing exiftool JSON output: "},
        {R"({"a":1})", "parsing exiftool JSON output: "},
        {R"([1])", "parsing exiftool JSON output: "},
        {R"([[]])", "parsing exiftool JSON output: "},
        {"[]", "exiftool returned no results"},
        {"null", "exiftool returned no results"},
    };
    for (const auto& c : cases) {
        auto raw = ParseJSON(c.output);
        ASSERT_FALSE(raw.ok()) << c.output;
        EXPECT_EQ(raw.message().substr(0, c.message.size()), c.message) << c.output;
    }
    auto nullFirst = ParseJSON("[null]");
    ASSERT_TRUE(nullFirst.ok());
    EXPECT_TRUE(nullFirst->Tags.empty());
}

TEST(ParseJSON, InvalidUtf8BecomesReplacementCharacter) {
    EXPECT_EQ(tagsOf("[{\"G:T\":\"a\xff" "b\"}]"), (std::vector<RawTag>{{"G", "T", "a\xef\xbf\xbd" "b"}}));
}

TEST(StringifyValue, Table) {
    struct Case {
        std::string json, text;
    } cases[] = {
        {"null", ""},
        {"true", "true"},
        {"false", "false"},
        {"72", "72"},
        {"2.80", "2.8"},
        {"1e-7", "0.0000001"},
        {"1e21", "1000000000000000000000"},
        {"-0.0", "-0"},
        {"0.1", "0.1"},
        {"123456789012", "123456789012"},
        {"18446744073709551615", "18446744073709551616"},
        {R"("a\"b<>")", "a\"b<>"},
        {"[1,2.5,1e21]", "[1,2.5,1e+21]"},
        {"[1e-7,0.000001,-1e-7,1.5e300]", "[1e-7,0.000001,-1e-7,1.5e+300]"},
        {R"({"b":1,"a":"x<&>\u2028"})", R"({"a":"x\u003c\u0026\u003e\u2028","b":1})"},
        {R"({"é":[true,null,{}],"Z":[]})", "{\"Z\":[],\"\xc3\xa9\":[true,null,{}]}"},
    };
    for (const auto& c : cases) EXPECT_EQ(stringifyValue(nlohmann::json::parse(c.json)), c.text) << c.json;
}

}  // namespace
}  // namespace nimbrel::exiftool
