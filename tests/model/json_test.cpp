/*
 * Pins the exact JSON text the model's records are written as, and the rules by which a request is
 * read back. The writing tests build a record in memory, serialise it and compare the whole
 * string, so key order, omitted keys and escapes all count. The reading tests go the other way:
 * text is parsed first, then its values are laid over a CleanRequest that may already hold some.
 * Within a test, records are mostly variations of one base record, and a request is reused on
 * purpose, so the order of the steps matters there.
 */
#include <gtest/gtest.h>

#include "model/json_records.hpp"

namespace nimbrel::model {
namespace {

// AppendJsonString adds to a string it is given, so this hands it an empty one and returns what
// was added. The surrounding quotes are part of that text: an empty input gives two quote
// characters.
std::string jsonQuoted(std::string_view text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
}

TEST(JsonWriter, EscapesStrings) {
    struct Case {
        // Held as std::string so a case can contain a zero byte. Such a case must pass its length,
        // as with the 5 bytes of "nul\0x"; built from the bare literal it would end after "nul".
        std::string in, out;
    } cases[] = {
        {"plain", R"("plain")"},
        {"", R"("")"},
        {"\"", R"("\"")"},
        {"\"edges\\", R"("\"edges\\")"},
        {"a\nb\nc", R"("a\nb\nc")"},
        {"del\x7f~ end", "\"del\x7f~ end\""},
        {"\xc3\xa9<\xc3\xa9>", "\"\xc3\xa9\\u003c\xc3\xa9\\u003e\""},
        {"<a href=\"x\">&</a>", R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
        {"back\\slash", R"("back\\slash")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        {"line\u2028para\u2029", R"("line\u2028para\u2029")"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x82", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x82\""},
        {"bad\xff\xfe end", R"("bad\ufffd\ufffd end")"},
        {"trunc\xe2\x82", R"("trunc\ufffd\ufffd")"},
        {"overlong\xc0\xaf", R"("overlong\ufffd\ufffd")"},
        {"surrogate\xed\xa0\x80", R"("surrogate\ufffd\ufffd\ufffd")"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonQuoted(c.in), c.out) << c.in;
}

TEST(JsonWriter, IndentedLayoutWritesEmptyContainersOnOneLine) {
    // The flag selects the indented layout. The outer object stays open across both statements,
    // and only the last EndObject closes it.
    JsonWriter w(true);
    w.BeginObject().Key("a").BeginArray().EndArray().Key("b").BeginObject().EndObject();
    w.Key("c").BeginArray().Int(1).Null().EndArray().EndObject();
    // Two spaces per level: the keys are at depth one, the array's elements at depth two with four
    // spaces. No newline follows the last brace.
    EXPECT_EQ(w.Text(), "{\n  \"a\": [],\n  \"b\": {},\n  \"c\": [\n    1,\n    null\n  ]\n}");
}

TEST(RecordJson, EmptyFormsAndFieldOrder) {
    // The base record for the variations below. The fields not named here keep their defaults, and
    // the first expectation shows how those are written.
    FileEntry unsupported{.Id = "f1",
                          .Path = "/d/notes.txt",
                          .Name = "notes.txt",
                          .Ext = ".txt",
                          .Size = 12,
                          .Status = file_status::kUnsupported};
    // Absent lists are written as null and a false writable is written out, but an empty error,
    // cleanedPath or cleanError leaves no key at all.
    EXPECT_EQ(ToJson(unsupported),
              R"({"id":"f1","path":"/d/notes.txt","name":"notes.txt","ext":".txt","size":12,"status":"unsupported",)"
              R"("writable":false,"metadata":null,"sensitiveCategories":null})");

    FileEntry verified = unsupported;
    verified.Status = file_status::kSensitiveMetadataFound;
    verified.Error = "e";
    // The values are positional, in the order the expected text shows: group, tag, label, value,
    // category, sensitive, removable.
    verified.Metadata = std::vector<MetadataEntry>{{"GPS", "GPSLatitude", "GPS Latitude", "1", "gps", true, true}};
    verified.Sensitive = std::vector<Category>{"gps"};
    verified.CleanedPath = "/o/x";
    verified.CleanError = "c";
    EXPECT_EQ(ToJson(verified),
              R"({"id":"f1","path":"/d/notes.txt","name":"notes.txt","ext":".txt","size":12,)"
              R"("status":"sensitive_metadata_found","error":"e","writable":false,"metadata":[{"group":"GPS",)"
              R"("tag":"GPSLatitude","label":"GPS Latitude","value":"1","category":"gps","sensitive":true,)"
              R"("removable":true}],"sensitiveCategories":["gps"],"cleanedPath":"/o/x","cleanError":"c"})");

    // Starts again from the base record, not from the verified one, so the two clean keys are the
    // only difference from the first text.
    FileEntry cancelledRow = unsupported;
    cancelledRow.CleanError = "cancelled";
    cancelledRow.CleanCancelled = true;
    EXPECT_EQ(ToJson(cancelledRow),
              R"({"id":"f1","path":"/d/notes.txt","name":"notes.txt","ext":".txt","size":12,"status":"unsupported",)"
              R"("writable":false,"metadata":null,"sensitiveCategories":null,"cleanError":"cancelled",)"
              R"("cleanCancelled":true})");

    FileEntry linked = unsupported;
    linked.InspectOnlyReason = "a link to a file outside the folder";
    EXPECT_EQ(ToJson(linked),
              R"({"id":"f1","path":"/d/notes.txt","name":"notes.txt","ext":".txt","size":12,"status":"unsupported",)"
              R"("writable":false,"inspectOnlyReason":"a link to a file outside the folder","metadata":null,)"
              R"("sensitiveCategories":null})");

    // A false ready is still written, while the empty path and version are left out.
    EXPECT_EQ(ToJson(EngineStatus{.Error = "not found"}), R"({"ready":false,"error":"not found"})");
    EXPECT_EQ(ToJson(EngineStatus{true, "/usr/bin/exiftool", "12.57", ""}),
              R"({"ready":true,"path":"/usr/bin/exiftool","version":"12.57"})");

    // Nothing written: no output and no count after.
    CleanFileResult cancelled{.FileId = "f3", .Path = "/d/c.jpg", .Error = "cancelled", .Cancelled = true};
    // A beforeCount of zero is still written here, though the afterCount key is missing.
    EXPECT_EQ(ToJson(cancelled),
              R"({"fileId":"f3","path":"/d/c.jpg","success":false,"error":"cancelled","cancelled":true,)"
              R"("beforeCount":0})");

    // AfterCount is not set, yet the successful result below carries "afterCount":0, so a zero
    // does not by itself drop the key.
    CleanProgress progress{.Index = 1,
                           .Total = 2,
                           .Result = {.FileId = "f1",
                                      .Path = "/d/notes.txt",
                                      .Success = true,
                                      .OutputPath = "/o",
                                      .BeforeCount = 3,
                                      .Inspection = std::make_shared<FileEntry>(unsupported)}};
    // Nested records are expected through ToJson, since the first test above already pins that
    // text literally.
    const std::string result =
        R"({"fileId":"f1","path":"/d/notes.txt","success":true,"outputPath":"/o","beforeCount":3,)"
        R"("afterCount":0,"inspection":)" +
        ToJson(unsupported) + "}";
    // A file no longer queued has no row.
    EXPECT_EQ(ToJson(progress), R"({"index":1,"total":2,"result":)" + result + R"(,"file":null})");
    progress.File = std::make_shared<FileEntry>(unsupported);
    EXPECT_EQ(ToJson(progress),
              R"({"index":1,"total":2,"result":)" + result + R"(,"file":)" + ToJson(unsupported) + "}");
}

// Both fields are optionals so that "never cleaned" differs from "cleaned, nothing found": the
// first writes no keys, the second writes 0 and an empty list.
TEST(RecordJson, WhatACleanRemovedComesLastAndOnlyWhenSet) {
    const MetadataEntry make{"IFD0", "Make", "Make", "Canon", "camera", true, true};
    // Has no closing brace, because each case's tail adds its keys and then closes the object. For
    // a record never cleaned the tail is the brace alone.
    const std::string head =
        R"({"id":"f2","path":"/o/a_clean.jpg","name":"a_clean.jpg","ext":".jpg","size":5,"status":"clean",)"
        R"("writable":true,"metadata":null,"sensitiveCategories":null,"cleanedPath":"/o/a_clean.jpg")";
    struct Case {
        std::string name;
        std::optional<int64_t> before;
        std::optional<std::vector<MetadataEntry>> removed;
        std::string tail;
    } cases[] = {
        {"never cleaned", std::nullopt, std::nullopt, "}"},
        {"nothing removed", 0, std::vector<MetadataEntry>{}, R"(,"metadataBefore":0,"removed":[]})"},
        {"one removed", 12, std::vector<MetadataEntry>{make},
         R"(,"metadataBefore":12,"removed":[{"group":"IFD0","tag":"Make","label":"Make","value":"Canon",)"
         R"("category":"camera","sensitive":true,"removable":true}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileEntry record{.Id = "f2",
                         .Path = "/o/a_clean.jpg",
                         .Name = "a_clean.jpg",
                         .Ext = ".jpg",
                         .Size = 5,
                         .Status = file_status::kClean,
                         .Writable = true,
                         .CleanedPath = "/o/a_clean.jpg"};
        record.MetadataBefore = c.before;
        record.Removed = c.removed;
        EXPECT_EQ(ToJson(record), head + c.tail);
        // The shared list writes the same text.
        EXPECT_EQ(ToJson(std::vector<FileEntryPtr>{std::make_shared<const FileEntry>(record)}),
                  "[" + head + c.tail + "]");
    }
}

TEST(RecordJson, DefaultSettingsFileLayout) {
    // Only the last folder is changed, so the other lines pin the defaults themselves. The
    // ampersand is escaped in the settings file too.
    Settings s = DefaultSettings();
    s.LastOutputFolder = "/home/u/Tom & Jerry";
    EXPECT_EQ(SettingsFileText(s),
              "{\n"
              "  \"defaultProfile\": \"privacy\",\n"
              "  \"outputFolder\": \"\",\n"
              "  \"suffix\": \"_clean\",\n"
              "  \"replaceOriginal\": false,\n"
              "  \"preserveTimestamps\": true,\n"
              "  \"keepBackups\": true,\n"
              "  \"lastOutputFolder\": \"/home/u/Tom \\u0026 Jerry\"\n"
              "}");
}

// A parse error comes back before Read runs, so out is untouched by text that is not JSON.
// Otherwise Read decides, and keys the text lacks leave out's fields as they were.
Status readRequest(std::string_view text, CleanRequest& out) {
    auto doc = ParseJsonText(text);
    if (!doc) return doc.error();
    return Read(*doc, out);
}

TEST(RecordJson, ReadingRules) {
    // One request is carried through most of this test, so each later read shows what it changes
    // and what it leaves from the reads before.
    CleanRequest r;
    // Key names match whatever their case, as FILEIDS and Profile show, and an unknown key is
    // skipped along with the object under it.
    ASSERT_TRUE(readRequest(R"({"FILEIDS":["f1","f2"],"Profile":"custom","unknown":{"x":1},)"
                            R"("customCategories":["gps"],"suffix":null,"replaceOriginal":true})",
                            r));
    EXPECT_EQ(r.FileIds, (std::vector<std::string>{"f1", "f2"}));
    EXPECT_EQ(r.Profile, "custom");
    EXPECT_EQ(r.CustomCategories, (std::vector<std::string>{"gps"}));
    EXPECT_TRUE(r.ReplaceOriginal);
    EXPECT_EQ(r.Suffix, "");
    EXPECT_TRUE(r.KeepBackups) << "a request that says nothing keeps its backups";
    ASSERT_TRUE(readRequest(R"({"keepBackups":false})", r));
    EXPECT_FALSE(r.KeepBackups);

    r.Suffix = "_kept";
    ASSERT_TRUE(readRequest(R"({"suffix":null,"customCategories":null})", r));
    EXPECT_EQ(r.Suffix, "_kept") << "null keeps a text";
    EXPECT_FALSE(r.CustomCategories.has_value()) << "null makes a list absent";
    EXPECT_EQ(r.Profile, "custom") << "a missing key keeps the field";

    // Both spellings reach the same field and are applied in text order, so "a" is stored first
    // and "b" replaces it.
    ASSERT_TRUE(readRequest(R"({"suffix":"a","Suffix":"b"})", r));
    EXPECT_EQ(r.Suffix, "b") << "the later spelling wins";

    // An ordinary literal, since a raw one would hold the characters \xff instead of the byte.
    // That byte becomes U+FFFD, which is ef bf bd in UTF-8.
    ASSERT_TRUE(readRequest("{\"suffix\":\"x\xff\"}", r)) << "invalid UTF-8 is repaired, not refused";
    EXPECT_EQ(r.Suffix, "x\xef\xbf\xbd");

    // Wrong types are refused, not converted, including a number inside a list of texts. A top
    // level that is not an object fails as well, and the lone brace already fails in parsing.
    for (const char* wrong : {R"({"replaceOriginal":"yes"})", R"({"fileIds":"f1"})", R"({"fileIds":[1]})",
                              R"({"profile":7})", R"([])", R"("text")", "{"}) {
        CleanRequest x;
        EXPECT_FALSE(readRequest(wrong, x)) << wrong;
    }
}

TEST(RecordJson, ListsOfSharedRecordsKeepEachTextButNeverACopysOld) {
    // Kept through a non-const pointer so the metadata can be filled in before the first list is
    // written; from then on the record is used through the const pointer.
    auto first = std::make_shared<FileEntry>(
        FileEntry{.Id = "f1", .Path = "/d/a.jpg", .Name = "a.jpg", .Ext = ".jpg", .Status = file_status::kClean});
    first->Metadata = std::vector<MetadataEntry>{{"IFD0", "Make", "Make", "<Canon>", "camera", true, true}};
    const FileEntryPtr shared = first;
    const std::string alone = ToJson(*shared);
    const std::vector<FileEntryPtr> list = {shared, shared};
    EXPECT_EQ(ToJson(list), "[" + alone + "," + alone + "]");
    EXPECT_EQ(ToJson(list), "[" + alone + "," + alone + "]") << "written again from the kept text";

    // An update stores a changed copy: the copy's text is its own.
    auto changed = std::make_shared<FileEntry>(*shared);
    EXPECT_EQ(*changed, *shared) << "the kept text takes no part in comparing records";
    changed->CleanError = "failed";
    const FileEntryPtr updated = changed;
    EXPECT_EQ(ToJson(std::vector<FileEntryPtr>{updated}), "[" + ToJson(*updated) + "]");
    EXPECT_NE(ToJson(*updated), alone);
    FileEntry assigned;
    // Assignment gets the same check as copying: after the second assignment neither the changed
    // name nor the clean error may show, and the text must equal the first record's again.
    assigned = *updated;
    assigned.Name = "b.jpg";
    (void)ToJson(std::vector<FileEntryPtr>{std::make_shared<FileEntry>(assigned)});
    assigned = *shared;
    const auto reassigned = std::make_shared<const FileEntry>(assigned);
    EXPECT_EQ(ToJson(std::vector<FileEntryPtr>{reassigned}), "[" + alone + "]");

    // The indented form is written afresh.
    JsonWriter indented(true);
    Write(indented, list);
    // Position 0 is the opening bracket, so finding the record at 1 shows it starts right after
    // it, on its own indented line, although the same records were already written in compact
    // form.
    EXPECT_EQ(indented.Text().find("\n  {\n    \"id\": \"f1\""), 1u) << indented.Text();
}

}  // namespace
}  // namespace nimbrel::model
