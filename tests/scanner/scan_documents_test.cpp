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

namespace nimbrel::scanner {
namespace {

using nimbrel::testing::Fixture;

nlohmann::json promises() {
    std::ifstream in(Fixture("documents.json"));
    return nlohmann::json::parse(in);
}

TEST(ScanDocuments, EveryHiddenCategoryIsFoundAndNoOther) {
    const Engine engine{exiftool::Runner{nimbrel::testing::ExifToolPath()}};
    const auto all = promises();
    ASSERT_FALSE(all["fixtures"].empty());
    for (const auto& [name, fixture] : all["fixtures"].items()) {
        SCOPED_TRACE(name);
        const auto entry = engine.Scan(Context::Background(), "f1", Fixture(name));
        ASSERT_EQ(entry.Status, "sensitive_metadata_found") << entry.Error;
        EXPECT_TRUE(entry.Writable);
        EXPECT_EQ(entry.InspectOnlyReason, "");
        std::set<std::string> hidden;
        for (const auto& [category, secrets] : fixture["secrets"].items())
            if (category != "all_only" && !secrets.empty()) hidden.insert(category);
        const auto found = entry.Sensitive.value_or(std::vector<std::string>{});
        EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), hidden);
        // What only "Remove All" takes (custom properties, thumbnails) is
        // listed as removable "other" entries.
        if (fixture["secrets"].contains("all_only")) {
            const auto& metadata = entry.Metadata.value_or(std::vector<model::MetadataEntry>{});
            EXPECT_TRUE(std::any_of(metadata.begin(), metadata.end(), [](const model::MetadataEntry& m) {
                return m.Group == "Document" && m.Category == "other" && m.Removable;
            }));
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
        EXPECT_EQ(entry.InspectOnlyReason.rfind(c.reason, 0), 0u) << c.file << ": " << entry.InspectOnlyReason;
        EXPECT_FALSE(entry.Writable) << c.file;
        EXPECT_EQ(entry.Status, "sensitive_metadata_found") << c.file;
    }
}

}  // namespace
}  // namespace nimbrel::scanner
