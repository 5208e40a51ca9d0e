// Office and OpenDocument fixtures read whole: every category the fixture
// script hid in a document (tests/fixtures/documents.json) is found, and only
// those.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "exiftool/locate.hpp"
#include "scanner/scan.hpp"
#include "support/test_support.hpp"
#include "support/videos.hpp"

namespace nimbrel::scanner {
namespace {

using nimbrel::testing::Fixture;

// Reads the list of what was hidden in each fixture. A missing file gives the parser empty input,
// which makes it throw, so the test fails instead of passing with nothing to check.
nlohmann::json promises() {
    std::ifstream in(Fixture("documents.json"));
    return nlohmann::json::parse(in);
}

TEST(ScanDocuments, EveryHiddenCategoryIsFoundAndNoOther) {
    const Engine engine{exiftool::Runner{nimbrel::testing::ExifToolPath()}};
    // Kept in a named variable because items() refers to the object it walks; a temporary would be
    // destroyed before the loop body ran.
    const auto all = promises();
    // An empty list would make the loop below pass without scanning anything.
    ASSERT_FALSE(all["fixtures"].empty());
    for (const auto& [name, fixture] : all["fixtures"].items()) {
        SCOPED_TRACE(name);
        const auto entry = engine.Scan(Context::Background(), "f1", Fixture(name));
        ASSERT_EQ(entry.Status, "sensitive_metadata_found") << entry.Error;
        EXPECT_TRUE(entry.Writable);
        EXPECT_EQ(entry.InspectOnlyReason, "");
        // The expected categories. A category with an empty list was not hidden in this document
        // and is left out, and "all_only" is not a category but a separate promise checked further
        // down. For author with one secret, company with none and all_only with one, the set is
        // just author.
        std::set<std::string> hidden;
        for (const auto& [category, secrets] : fixture["secrets"].items())
            if (category != "all_only" && !secrets.empty()) hidden.insert(category);
        const auto found = entry.Sensitive.value_or(std::vector<std::string>{});
        // Compared as sets: the order does not matter here, but both a missed category and an
        // extra one fail.
        EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), hidden);
        // What only "Remove All" takes (custom properties, thumbnails) is
        // listed as removable "other" entries.
        if (fixture["secrets"].contains("all_only")) {
            // value_or returns a temporary, and binding it to a const reference keeps it alive to
            // the end of this block.
            const auto& metadata = entry.Metadata.value_or(std::vector<model::MetadataEntry>{});
            EXPECT_TRUE(std::any_of(metadata.begin(), metadata.end(), [](const model::MetadataEntry& m) {
                return m.Group == "Document" && m.Category == "other" && m.Removable;
            }));
        }
    }
}

// The videos inside a deck are read as videos on their own, under their part's
// name: every value the video fixture script wrote in its category, with the
// value ExifTool prints, and a timed GPS track as one entry, not one per fix.
TEST(ScanDocuments, VideosInsideADeckAreListedUnderTheirPartWithTheirTrack) {
    const Engine engine{exiftool::Runner{nimbrel::testing::ExifToolPath()}};
    const auto videos = nimbrel::testing::VideoPromises();
    // Copied by value on purpose: promises() returns a temporary, and a reference into it would
    // dangle after this line.
    const auto embedded = promises()["fixtures"]["movie.pptx"]["videos"];
    // Fixes the number of videos, so a part dropped from the list cannot shorten the loop
    // unnoticed.
    ASSERT_EQ(embedded.size(), 2u);
    const auto entry = engine.Scan(Context::Background(), "f1", Fixture("movie.pptx"));
    ASSERT_EQ(entry.Status, "sensitive_metadata_found") << entry.Error;
    const auto metadata = entry.Metadata.value_or(std::vector<model::MetadataEntry>{});
    for (const auto& [part, video] : embedded.items()) {
        SCOPED_TRACE(part);
        const std::string source = video["fixture"];
        // The same video is also a fixture of its own. What ExifTool prints for that file is the
        // reference for the values listed inside the deck.
        const auto printed = nimbrel::testing::ExifToolValues(Fixture(source), "");
        const auto& fixture = videos["fixtures"][source];
        // Entries of an embedded video have the part's name and a colon in front of their own
        // group. Removing this prefix gives back the key the video has as a separate file, and
        // that key is looked up in printed.
        const std::string prefix = part + ":";
        for (const auto& [category, secrets] : fixture["secrets"].items())
            for (const auto& secret : secrets) {
                const std::string tag = secret["tag"];
                SCOPED_TRACE(tag);
                // One promised tag may match several listed keys, so each match is checked and
                // counted.
                int listed = 0;
                for (const auto& e : metadata) {
                    // rfind with position 0 looks only at the start of the string, so this skips
                    // entries of the deck itself and of the other video.
                    if (e.Group.rfind(prefix, 0) != 0) continue;
                    const std::string key = e.Group.substr(prefix.size()) + ":" + e.Tag;
                    if (!nimbrel::testing::KeyMatches(tag, key)) continue;
                    ++listed;
                    EXPECT_EQ(e.Category, category) << key;
                    EXPECT_TRUE(e.Sensitive) << key;
                    EXPECT_TRUE(e.Removable) << key;
                    const auto shown = printed.find(key);
                    // Fatal, because the iterator is dereferenced on the next line.
                    ASSERT_NE(shown, printed.end()) << key << " is not in ExifTool's output for " << source;
                    EXPECT_EQ(e.Value, shown->second) << key;
                }
                // Without this a secret that is not listed at all would pass, since the checks
                // above run only on matches.
                EXPECT_GT(listed, 0) << "no entry for " << prefix << tag;
            }
        for (const auto& track : fixture["tracks"]) {
            ASSERT_EQ(track["category"].get<std::string>(), "gps");
            const int fixes = track["fixes"];
            // First makes sure that the separate video really holds the promised number of fixes,
            // as the text of the row is compared with that number below.
            ASSERT_EQ(nimbrel::testing::CountGpsFixes(Fixture(source)), fixes) << "ExifTool reads every fix";
            std::vector<model::MetadataEntry> rows;
            for (const auto& e : metadata)
                if (e.Group.rfind(prefix, 0) == 0 && e.Tag == "TimedGPSTrack") rows.push_back(e);
            // Fatal, because rows[0] is read next. More than one row would mean that the track was
            // split up.
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].Group, prefix + "Track3");
            EXPECT_EQ(rows[0].Label.rfind("GPS track", 0), 0u) << rows[0].Label;
            // The value gives the number of fixes in place of the positions: a track of 5 fixes
            // would read "5 fixes".
            EXPECT_EQ(rows[0].Value, std::to_string(fixes) + " fixes");
            EXPECT_EQ(rows[0].Category, "gps");
            EXPECT_TRUE(rows[0].Sensitive);
            EXPECT_TRUE(rows[0].Removable);
            // No fix of the track is a row of its own.
            for (const auto& e : metadata)
                EXPECT_FALSE(e.Group.rfind(prefix, 0) == 0 && e.Tag == "GPSLatitude") << e.Group << ":" << e.Tag;
        }
    }
}

// A package the reader refuses keeps what ExifTool read, and says why it will
// not be cleaned.
TEST(ScanDocuments, ARefusedPackageIsListedWithItsReason) {
    const Engine engine{exiftool::Runner{nimbrel::testing::ExifToolPath()}};
    struct Case {
        std::string file, reason;
    } cases[] = {
        {"entities.docx", "document part word/document.xml: document type declarations are not allowed"},
        {"bomb.docx", "document too large to open safely: "},
        {"locked.odt", "password-protected document: cannot be cleaned without its password"},
    };
    for (const auto& c : cases) {
        const auto entry = engine.Scan(Context::Background(), "f1", Fixture(c.file));
        // Only the start is compared, so a reason may go on with details, as the "too large" one
        // does after its colon.
        EXPECT_EQ(entry.InspectOnlyReason.rfind(c.reason, 0), 0u) << c.file << ": " << entry.InspectOnlyReason;
        EXPECT_FALSE(entry.Writable) << c.file;
        // A refusal is not an error: the file stays listed with the metadata that was read, and
        // just its cleaning is ruled out.
        EXPECT_EQ(entry.Status, "sensitive_metadata_found") << c.file;
    }
}

}  // namespace
}  // namespace nimbrel::scanner
