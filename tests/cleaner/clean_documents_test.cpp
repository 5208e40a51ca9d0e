// Office and OpenDocument files cleaned side by side in one batch, judged by
// python's zipfile and by what the fixture script hid in them.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "cleaner/clean_helpers.hpp"

namespace nimbrel::cleaner {
namespace {

using namespace nimbrel::cleaner::testing;

TEST(CleanDocuments, ABatchOfDocumentsIsCleanedSideBySideAndNothingHiddenStays) {
    TempDir dir;
    std::ifstream in(Fixture("documents.json"));
    const auto promises = nlohmann::json::parse(in);
    std::vector<FileEntryPtr> entries;
    std::vector<std::string> names;
    for (const auto& [name, fixture] : promises["fixtures"].items()) {
        names.push_back(name);
        entries.push_back(queued(CopyFixture(name, dir, name), "f" + std::to_string(entries.size())));
    }
    auto request = copyRequest(dir / "out", "all");
    const auto results = realEngine().CleanBatch(Context::Background(), request, entries, nullptr);
    ASSERT_EQ(results.size(), names.size());
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_TRUE(results[i].Success) << results[i].Error;
        const std::string& out = results[i].OutputPath;
        // Another reader of the archive: every entry's CRC, and no entry dated
        // but 1980-01-01 00:00.
        EXPECT_EQ(Capture("python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                          "print(z.testzip(), {i.date_time for i in z.infolist()})' " +
                          ShellQuote(out)),
                  "None {(1980, 1, 1, 0, 0, 0)}\n");
        // None of what the fixture hid is left in any entry, compressed or not.
        const std::string everything = Capture(
            "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
            "sys.stdout.buffer.write(b\"\".join(z.read(n) for n in z.namelist()))' " +
            ShellQuote(out));
        for (const auto& [category, secrets] : promises["fixtures"][names[i]]["secrets"].items())
            for (const auto& secret : secrets) {
                const std::string value = secret["value"];
                EXPECT_EQ(everything.find(value), std::string::npos) << category << ": " << value;
            }
    }
}

}  // namespace
}  // namespace nimbrel::cleaner
