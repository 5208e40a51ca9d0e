/*
 * Checks how ExifTool's JSON output becomes a list of RawTag and how single values become text.
 * ParseJson splits each key into group and tag, drops some groups or sets them aside, sorts the
 * rest and turns the values into strings; detail::StringifyValue is also tested directly for that
 * last step. Bad input must come back as a failed result with a message, not as an exception.
 * tagsOf shortens the check for documents that should parse.
 */
#include <gtest/gtest.h>

#include "exiftool/parse.hpp"

namespace nimbrel::exiftool {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in RawTag's own
// namespace; inside the unnamed one below it would be passed over.
void PrintTo(const RawTag& tag, std::ostream* os) { *os << tag.Group << ":" << tag.Tag << "=" << tag.Value; }

namespace {

std::vector<RawTag> tagsOf(std::string_view json) {
    auto raw = ParseJson(json);
    // EXPECT, because ASSERT returns without a value and does not compile in a function that
    // returns one. After a failure the caller gets an empty list.
    EXPECT_TRUE(raw.ok()) << (raw ? "" : raw.message());
    return raw ? raw->Tags : std::vector<RawTag>{};
}

TEST(ParseJson, KeysAreSplitSortedAndFiltered) {
    // Keys split at the last colon, so A:B:C gives group A:B and tag C, and a trailing colon
    // leaves an empty tag; without a group the entry is dropped. Group names are matched whole and
    // with case: ZIP goes but ZIP2 stays, and file stays where File goes. Only the first object of
    // the array is read.
    auto raw = ParseJson(R"([{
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
        {"A:B", "C", "1"},          {"IFD0", "Make", "Canon"},    {"IFD0", "make", "lower"},
        {"Null", "Tag", ""},        {"Other", "SourceFile", "s"}, {"Trailing", "", "t"},
        {"XMP-dc", "Creator", "y"}, {"XMP", "Creator", "x"},      {"ZIP2", "Kept", "k2"},
        {"file", "Kept", "k"},
    };
    // Byte order of whole keys: "XMP-dc:" sorts before "XMP:" because '-' < ':'.
    EXPECT_EQ(raw->Tags, expected);
}

TEST(ParseJson, WarningsComeInExifToolsOrderWithTheirCopies) {
    using V = std::vector<std::string>;
    // Copies are ordered by their number and not by their key: Copy10 comes after Copy2, and the
    // warning without a copy number leads. Copy1:Error is no warning and is left out.
    const struct {
        std::string json;
        V warnings;
    } cases[] = {
        {R"([{"IFD0:Make":"x"}])", V{}},
        {R"([{"ExifTool:Warning":"first"}])", V{"first"}},
        // As -G1:4 writes them, keys in byte order: Copy10 sorts before Copy2.
        {R"([{"ExifTool:Copy10:Warning":"eleventh","ExifTool:Copy1:Warning":"second",
              "ExifTool:Copy2:Warning":"third","ExifTool:Warning":"first","ExifTool:Copy1:Error":"e"}])",
         V{"first", "second", "third", "eleventh"}},
        {R"([{"ExifTool:Warning":1e999}])", V{"1e999"}},
        // Only ExifTool's own group holds its warnings.
        {R"([{"XMP:Copy1:Warning":"tag","Copy1:Warning":"tag"}])", V{}},
    };
    for (const auto& c : cases) {
        const auto raw = ParseJson(c.json);
        ASSERT_TRUE(raw.ok()) << raw.message();
        EXPECT_EQ(raw->Warnings, c.warnings) << c.json;
        // Warning repeats the first entry of Warnings, or is empty when there is none.
        EXPECT_EQ(raw->Warning, c.warnings.empty() ? "" : c.warnings.front()) << c.json;
    }
}

TEST(ParseJson, FileCommentIsTheOnlyFileEntryKeptAndFileTypeIsCarried) {
    // The near misses File:Comments and File:FileTypeExtension show that whole names are compared.
    // FileType goes to its own field and not into Tags.
    auto raw = ParseJson(R"([{
        "File:FileType": "JPEG", "File:Comment": "Shot by Jane", "File:FileTypeExtension": "jpg",
        "File:MIMEType": "image/jpeg", "File:Comments": "x", "file:Comment": "lower", "IFD0:Make": "Canon"
    }])");
    ASSERT_TRUE(raw.ok()) << raw.message();
    EXPECT_EQ(raw->FileType, "JPEG");
    EXPECT_EQ(raw->Tags,
              (std::vector<RawTag>{
                  {"File", "Comment", "Shot by Jane"}, {"IFD0", "Make", "Canon"}, {"file", "Comment", "lower"}}));
    EXPECT_EQ(ParseJson(R"([{"File:FileType":1e999}])")->FileType, "1e999");
    EXPECT_EQ(ParseJson(R"([{"IFD0:Make":"x"}])")->FileType, "");
}

// ExifTool prints any value that looks like a number bare; one that no double
// holds is read as the text it was printed as, and the rest of the file as usual.
TEST(ParseJson, OutOfRangeNumbersKeepTheirText) {
    // 400 digits exceed the largest double, about 1.8e308, without any exponent.
    const std::string many9(400, '9');
    // Too small is out of range as well: 1e-999 would round to zero without being zero, so it
    // keeps its text, while 0e999 is zero and prints as 0. 123.456E308 is about 1.2e310 and
    // overflows, though the same exponent on a smaller number, such as 1E308, would fit.
    struct Case {
        std::string json, value;
    } cases[] = {
        {"1e999", "1e999"},
        {"-1E999", "-1E999"},
        {"1.5e+999", "1.5e+999"},
        {"123.456E308", "123.456E308"},
        {many9, many9},
        {"1e-999", "1e-999"},
        {"-2.5e-400", "-2.5e-400"},
        // In range, or truly zero: numbers as before.
        {"0e999", "0"},
        {"-0.000e-999", "-0"},
        {"9e15", "9000000000000000"},
        {"1e-7", "0.0000001"},
        {R"("1e999")", "1e999"},
        // Inside lists and structures the text stays bare.
        {R"([1e999,"paris",2.50,-1e-999])", R"([1e999,"paris",2.5,-1e-999])"},
        {R"({"b":[1E999],"a":1e999})", R"({"a":1e999,"b":[1E999]})"},
    };
    for (const auto& c : cases) {
        // A key and a string around the value also hold 1e999, the string between escaped quotes.
        // Only a bare number in the place of a value may be treated specially; the rest must come
        // through unchanged.
        const std::string doc = R"([{"GPS:GPSLatitude":"48 deg","PNG:Title":)" + c.json +
                                R"(,"1e999:1e999":"k","XMP-dc:Creator":"Jane \"1e999\" \\","Z:Z":[]}])";
        EXPECT_EQ(tagsOf(doc), (std::vector<RawTag>{{"1e999", "1e999", "k"},
                                                    {"GPS", "GPSLatitude", "48 deg"},
                                                    {"PNG", "Title", c.value},
                                                    {"XMP-dc", "Creator", "Jane \"1e999\" \\"},
                                                    {"Z", "Z", "[]"}}))
            << c.json;
    }
}

TEST(ParseJson, MalformedNumbersAndNestingFail) {
    // Keeping the text of a number must not let through what JSON forbids: a second exponent, a
    // leading zero or plus sign, a missing digit, or a number as a key.
    for (const std::string doc : {R"([{"A:B":1e999e5}])", R"([{"A:B":01e999}])", R"([{"A:B":1e999.5}])",
                                  R"([{"A:B":1e}])", R"([{"A:B":-}])", R"([{"A:B":+1e999}])", R"([{"A:B":.5e999}])",
                                  R"([{1e999:"x"}])", R"([{1e999 :"x"}])", R"([{"A:B":1e999 1e999}])"}) {
        auto raw = ParseJson(doc);
        ASSERT_FALSE(raw.ok()) << doc;
        EXPECT_EQ(raw.message().rfind("parsing exiftool JSON output: ", 0), 0u) << doc << " " << raw.message();
    }
    // ExifTool nests a few levels; a document far deeper is refused, not walked.
    const auto deep = [](size_t depth) {
        // The value is depth arrays, one inside the other, with the innermost empty.
        return R"([{"A:B":)" + std::string(depth, '[') + std::string(depth, ']') + "}]";
    };
    // 200 levels lie below the limit of 256 named in the message and 300 above it. 200000 levels
    // would risk running out of stack if they were walked by recursion.
    EXPECT_EQ(tagsOf(deep(200)), (std::vector<RawTag>{{"A", "B", std::string(200, '[') + std::string(200, ']')}}));
    for (const size_t depth : {size_t{300}, size_t{200000}}) {
        auto raw = ParseJson(deep(depth));
        ASSERT_FALSE(raw.ok());
        EXPECT_EQ(raw.message(), "parsing exiftool JSON output: values nested deeper than 256 levels");
    }
    // An out-of-range number is still called a number in the message, although its text is kept
    // when it is the value of a tag.
    auto number = ParseJson("[1e999]");
    ASSERT_FALSE(number.ok());
    EXPECT_EQ(number.message(), "parsing exiftool JSON output: expected an object for a file, got number");
    auto top = ParseJson("1e999");
    ASSERT_FALSE(top.ok());
    EXPECT_EQ(top.message(), "parsing exiftool JSON output: expected an array of objects, got number");
}

// Whatever bytes arrive, reading ends in a result: never an exception or a crash.
TEST(ParseJson, EveryCutOfADocumentEndsInAResult) {
    const std::string doc =
        "[{\"SourceFile\":\"a\\\\b\",\"PNG:Title\":1e999,\"X:Y\":[-1E-999,{\"k\":\"\\u00e9\\\"\"}],"
        "\"Z:N\":null,\"Z:T\":true,\"Z:F\":-0.5e3}]";
    const auto whole = ParseJson(doc);
    ASSERT_TRUE(whole.ok()) << whole.message();
    EXPECT_EQ(whole->Tags, (std::vector<RawTag>{{"PNG", "Title", "1e999"},
                                                {"X", "Y", "[-1E-999,{\"k\":\"\xc3\xa9\\\"\"}]"},
                                                {"Z", "F", "-500"},
                                                {"Z", "N", ""},
                                                {"Z", "T", "true"}}));
    // A shortened start lacks the closing bracket and a shortened end lacks the opening one, so
    // both must fail. At the last cut substr(doc.size()) is still valid and gives an empty string.
    for (size_t cut = 0; cut < doc.size(); ++cut) {
        EXPECT_FALSE(ParseJson(doc.substr(0, cut)).ok()) << cut;
        EXPECT_FALSE(ParseJson(doc.substr(cut + 1)).ok()) << cut;
        // Only the absence of a throw or crash counts here.
        (void)ParseJson(doc.substr(0, cut) + "\xff\"\\" + doc.substr(cut));
    }
}

TEST(ParseJson, DuplicateKeyKeepsItsLastValue) {
    EXPECT_EQ(tagsOf(R"([{"G:T":"first","G:T":"last"}])"), (std::vector<RawTag>{{"G", "T", "last"}}));
}

TEST(ParseJson, Failures) {
    // An empty array and null are valid JSON without a file in them, so they get a message of
    // their own.
    struct Case {
        std::string output, message;
    } cases[] = {
        {"", "parsing exiftool JSON output: "},           {"garbage", "parsing exiftool JSON output: "},
        {R"({"a":1})", "parsing exiftool JSON output: "}, {R"([1])", "parsing exiftool JSON output: "},
        {R"([[]])", "parsing exiftool JSON output: "},    {"[]", "exiftool returned no results"},
        {"null", "exiftool returned no results"},
    };
    for (const auto& c : cases) {
        auto raw = ParseJson(c.output);
        ASSERT_FALSE(raw.ok()) << c.output;
        // Only the start is compared, so further detail may follow the prefix.
        EXPECT_EQ(raw.message().substr(0, c.message.size()), c.message) << c.output;
    }
    // A null in place of a file's object passes as a file without tags, unlike the number in [1]
    // above.
    auto nullFirst = ParseJson("[null]");
    ASSERT_TRUE(nullFirst.ok());
    EXPECT_TRUE(nullFirst->Tags.empty());
}

// The literal is split after \xff because a hex escape takes in every hex digit that follows, and
// b is one.
TEST(ParseJson, InvalidUtf8BecomesReplacementCharacter) {
    EXPECT_EQ(tagsOf("[{\"G:T\":\"a\xff"
                     "b\"}]"),
              (std::vector<RawTag>{{"G", "T",
                                    "a\xef\xbf\xbd"
                                    "b"}}));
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
    for (const auto& c : cases) EXPECT_EQ(detail::StringifyValue(nlohmann::json::parse(c.json)), c.text) << c.json;
}

}  // namespace
}  // namespace nimbrel::exiftool
