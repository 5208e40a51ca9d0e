/*
 * Runs the inspect, clean and report commands on whole folders and checks which files the folder
 * walk takes, leaves out or refuses. The tests cover backups from an earlier clean, subfolders
 * that cannot be read and links that lead out of the folder. Each builds its own tree under dir,
 * then compares exit statuses, messages, JSON records and the files on disk. Backups and outward
 * links are also named directly, because a path the user gives is treated differently from one
 * found by the walk.
 */
#include <sys/stat.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "cli/cli_fixture.hpp"

namespace nimbrel::testing {
namespace {

using nlohmann::json;

class Folders : public CliTest {};

// Direct entries only, sorted because directory_iterator gives them in no fixed order.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The first run leaves photo.bak.jpg beside the cleaned photo. If the second walk took that backup
// for an ordinary picture, it would strip the tags from the one copy that still has them.
TEST_F(Folders, AnotherInPlaceCleanLeavesTheBackupAlone) {
    const std::string photo = CopyFixture("photo.jpg", dir, "album/photo.jpg");
    CopyFixture("photo.png", dir, "album/sub/scan.png");
    ASSERT_EQ(run({"clean", "--in-place", dir / "album"}).status, 0);
    const std::string backup = dir / "album/photo.bak.jpg";
    // Equal bytes show that the backup holds the photo as it was before cleaning.
    ASSERT_EQ(ReadFile(backup), ReadFile(Fixture("photo.jpg")));

    const auto second = run({"clean", "--in-place", "--json", dir / "album"});
    ASSERT_EQ(second.status, 0) << second.err;
    std::vector<std::string> cleaned;
    for (const auto& result : json::parse(second.out)) cleaned.push_back(result["outputPath"]);
    // The exact list matters: a backup of either picture would appear here as a further path. In
    // place, the output path is the source's own path.
    EXPECT_EQ(cleaned, (std::vector<std::string>{photo, dir / "album/sub/scan.png"}));
    EXPECT_EQ(ReadFile(backup), ReadFile(Fixture("photo.jpg"))) << "the documented backup still holds every tag";

    // Named on its own, a backup is the user's choice.
    const auto named = run({"inspect", "--json", backup});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(json::parse(named.out)[0]["path"], backup);
}

// A folder that cannot be read must not stop the work on the others, yet it must show in the exit
// status. All three commands are held to the same message.
TEST_F(Folders, EachCommandNamesTheFoldersItCannotReadAndFails) {
    CopyFixture("photo.jpg", dir, "in/photo.jpg");
    // The name would clear the screen if it were printed as it is.
    const std::string locked = "in/locked\x1b[2J";
    // The file goes in before the mode is set to 0, since afterwards an ordinary user could not
    // create anything there.
    CopyFixture("photo.png", dir, locked + "/hidden.png");
    ::chmod((dir / locked).c_str(), 0);
    // The doubled backslash makes this the four visible characters \x1b, not the escape byte that
    // is in the folder's name.
    const std::string message =
        "nimbrel-cli: cannot read folder " + dir / "in/locked\\x1b[2J" + ": Permission denied\n";
    CliOptions options;
    // Without this, a test run as root would read the locked folder and no error would appear.
    options.honourModes = true;

    const auto inspect = run({"inspect", dir / "in"}, options);
    EXPECT_EQ(inspect.status, 1);
    EXPECT_EQ(inspect.err, message);
    // The photo is on the second line, so a count of two leaves no room for hidden.png.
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
    // The report is still written, with the one readable file in it, although the command exits
    // with 1.
    EXPECT_EQ(json::parse(ReadFile(dir / "r.json"))["fileCount"], 1);

    // A folder named on its own, and the exit status when nothing else failed.
    const auto alone = run({"inspect", "--json", dir / locked}, options);
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.err, message);
    // With nothing to list, the output is still valid JSON: an empty array.
    EXPECT_EQ(alone.out, "[]\n");
}

// A walk may list a link that leads outside but must not write through it, or cleaning a shared
// folder could change files elsewhere. A link whose target lies inside the folder stays cleanable.
TEST_F(Folders, ALinkOutOfTheFolderIsListedButNeverCleaned) {
    const std::string precious = CopyFixture("photo.jpg", dir, "home/precious.jpg");
    const std::string own = CopyFixture("photo.png", dir, "shared/own.png");
    const std::string evil = dir / "shared/evil.jpg";
    const std::string near = dir / "shared/near.png";
    // A relative target is resolved from the link's own folder, so this one leads to
    // home/precious.jpg and the next to shared/own.png.
    fs::create_symlink("../home/precious.jpg", evil);
    fs::create_symlink("own.png", near);
    const std::string reason = "a link to a file outside the folder";

    const auto listed = run({"inspect", "--json", dir / "shared"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    const json records = json::parse(listed.out);
    // The records come in name order: evil.jpg, near.png, own.png. The indexes below depend on it.
    ASSERT_EQ(records.size(), 3u) << listed.out;
    EXPECT_EQ(records[0]["path"], evil);
    EXPECT_EQ(records[0]["status"], "sensitive_metadata_found") << "it can still be inspected";
    EXPECT_EQ(records[0]["writable"], false);
    // value() with a default turns a missing key into a failed comparison; operator[] on a const
    // json must not be given a key that is absent.
    EXPECT_EQ(records[0].value("inspectOnlyReason", ""), reason);
    for (const auto& record : {records[1], records[2]}) {
        EXPECT_EQ(record["writable"], true) << record["path"];
        EXPECT_FALSE(record.contains("inspectOnlyReason")) << record["path"];
    }
    const auto table = run({"inspect", dir / "shared"});
    const auto lines = Lines(table.out);
    ASSERT_GE(lines.size(), 3u) << table.out;
    EXPECT_EQ(Cells(lines[1])[0], "evil.jpg");
    EXPECT_EQ(lines[2], "    inspect only: " + reason);

    // The refusal must hold for copies too, although writing a copy would leave the link's target
    // unchanged.
    const struct {
        std::string what;
        std::vector<std::string> destination;
    } cases[] = {{"in place", {"--in-place"}}, {"to copies", {"-o", dir / "out"}}};
    // One file at a time: in place, own.png is cleaned through the link and
    // then by its own name.
    CliOptions oneByOne;
    oneByOne.env["NIMBREL_EXIFTOOL_PROCESSES"] = "1";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"clean", "--json"};
        args.insert(args.end(), c.destination.begin(), c.destination.end());
        args.push_back(dir / "shared");
        const auto result = run(args, oneByOne);
        // One refused file out of three is enough for status 1, even though the link inside the
        // folder succeeds.
        EXPECT_EQ(result.status, 1) << result.err;
        const json results = json::parse(result.out);
        ASSERT_EQ(results.size(), 3u) << result.out;
        EXPECT_EQ(results[0].value("path", ""), evil);
        EXPECT_EQ(results[0]["success"], false);
        EXPECT_EQ(results[0].value("error", ""), reason);
        EXPECT_FALSE(results[0].contains("outputPath"));
        // The link inside the folder is cleaned as before.
        EXPECT_EQ(results[1].value("path", ""), near);
        EXPECT_EQ(results[1]["success"], true);
        EXPECT_EQ(ReadFile(precious), ReadFile(Fixture("photo.jpg")));
        // The file alone in its folder shows that no backup was made beside the link's target
        // either.
        EXPECT_EQ(namesIn(dir / "home"), std::vector<std::string>{"precious.jpg"});
    }
    EXPECT_FALSE(fs::exists(dir / "out/evil_clean.jpg"));
    EXPECT_TRUE(fs::exists(dir / "out/near_clean.png"));

    // Named directly, the link is the user's choice, as before.
    const auto named = run({"clean", "--in-place", evil});
    EXPECT_EQ(named.status, 0) << named.out << named.err;
    // The backup stands beside the link's target, not beside the link, so the clean followed the
    // link to the real file.
    EXPECT_EQ(namesIn(dir / "home"), (std::vector<std::string>{"precious.bak.jpg", "precious.jpg"}));
    EXPECT_EQ(ReadFile(dir / "home/precious.bak.jpg"), ReadFile(Fixture("photo.jpg")));
    // The target's own bytes changed, so the status of 0 stands for a real clean and not a skipped
    // file.
    EXPECT_NE(ReadFile(precious), ReadFile(Fixture("photo.jpg")));
}

}  // namespace
}  // namespace nimbrel::testing
