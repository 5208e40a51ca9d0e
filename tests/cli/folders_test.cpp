#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "cli/cli_fixture.hpp"

namespace nimbrel::testing {
namespace {

using nlohmann::json;

class Folders : public CliTest {};

TEST_F(Folders, AnotherInPlaceCleanLeavesTheBackupAlone) {
    const std::string photo = CopyFixture("photo.jpg", dir, "album/photo.jpg");
    CopyFixture("photo.png", dir, "album/sub/scan.png");
    ASSERT_EQ(run({"clean", "--in-place", dir / "album"}).status, 0);
    const std::string backup = dir / "album/photo.bak.jpg";
    ASSERT_EQ(ReadFile(backup), ReadFile(Fixture("photo.jpg")));

    const auto second = run({"clean", "--in-place", "--json", dir / "album"});
    ASSERT_EQ(second.status, 0) << second.err;
    std::vector<std::string> cleaned;
    for (const auto& result : json::parse(second.out)) cleaned.push_back(result["outputPath"]);
    EXPECT_EQ(cleaned, (std::vector<std::string>{photo, dir / "album/sub/scan.png"}));
    EXPECT_EQ(ReadFile(backup), ReadFile(Fixture("photo.jpg"))) << "the documented backup still holds every tag";

    // Named on its own, a backup is the user's choice.
    const auto named = run({"inspect", "--json", backup});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(json::parse(named.out)[0]["path"], backup);
}

TEST_F(Folders, EachCommandNamesTheFoldersItCannotReadAndFails) {
    CopyFixture("photo.jpg", dir, "in/photo.jpg");
    // The name would clear the screen if it were printed as it is.
    const std::string locked = "in/locked\x1b[2J";
    CopyFixture("photo.png", dir, locked + "/hidden.png");
    ::chmod((dir / locked).c_str(), 0);
    const std::string message = "cannot read folder " + dir / "in/locked\\x1b[2J" + ": Permission denied\n";
    CliOptions options;
    options.honourModes = true;

    const auto inspect = run({"inspect", dir / "in"}, options);
    EXPECT_EQ(inspect.status, 1);
    EXPECT_EQ(inspect.err, message);
    ASSERT_EQ(Lines(inspect.out).size(), 2u) << inspect.out;
    EXPECT_EQ(Cells(Lines(inspect.out)[1])[0], "photo.jpg");

    const auto clean = run({"clean", "-o", dir / "out", dir / "in"}, options);
    EXPECT_EQ(clean.status, 1);
    EXPECT_EQ(clean.err, message);
    EXPECT_TRUE(fs::exists(dir / "out/photo_clean.jpg")) << "what could be read is still cleaned";
    EXPECT_FALSE(fs::exists(dir / "out/hidden_clean.png"));

    const auto report = run({"report", "--json", dir / "r.json", dir / "in"}, options);
    EXPECT_EQ(report.status, 1);
    EXPECT_EQ(report.err, message);
    EXPECT_EQ(json::parse(ReadFile(dir / "r.json"))["fileCount"], 1);

    // A folder named on its own, and the exit status when nothing else failed.
    const auto alone = run({"inspect", "--json", dir / locked}, options);
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.err, message);
    EXPECT_EQ(alone.out, "[]\n");
}

}  // namespace
}  // namespace nimbrel::testing
