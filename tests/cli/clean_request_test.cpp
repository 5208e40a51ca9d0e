/*
 * Parses clean command lines against settings that do or do not keep backups, and checks the
 * request built from the result.
 */
#include <gtest/gtest.h>

#include "cli/commands.hpp"
#include "support/test_support.hpp"

namespace nimbrel::cli {
namespace {

// Whether a clean in place keeps its backups: the settings' choice, unless
// --discard-backups says otherwise.
TEST(CleanCommandLine, DiscardBackupsOverridesTheSettings) {
    const struct {
        bool keptInSettings;
        std::vector<std::string> options;
        bool kept;
    } cases[] = {
        {true, {"--in-place"}, true},
        {false, {"--in-place"}, false},
        {true, {"--in-place", "--discard-backups"}, false},
        {false, {"--discard-backups", "--in-place"}, false},
    };
    const std::string photo = testing::Fixture("photo.jpg");
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"nimbrel-cli", "clean"};
        // argv holds bare pointers into c.options and photo, so both have to outlive the parse.
        // Taking option by reference points at the table's strings and not at a copy that dies
        // with each turn.
        for (const auto& option : c.options) argv.push_back(option.c_str());
        argv.push_back(photo.c_str());
        model::Settings settings = model::DefaultSettings();
        settings.KeepBackups = c.keptInSettings;
        const Parsed parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), settings);
        // The next line reads through ToRun, so a command line that did not parse has to stop the
        // test here.
        ASSERT_TRUE(parsed.ToRun) << c.options.back();
        const model::CleanRequest request = CleanRequestFor({"f1"}, parsed.ToRun->Clean);
        EXPECT_TRUE(request.ReplaceOriginal);
        EXPECT_EQ(request.KeepBackups, c.kept) << "settings " << c.keptInSettings << ", " << c.options.back();
    }
}

}  // namespace
}  // namespace nimbrel::cli
