/*
 * Checks that inspect, clean and report name each path they cannot read on stderr, still process
 * the readable ones and end with status 1. One table drives all three commands: the CliRun of a
 * case goes to its processed function, which gathers what came of the readable paths from stdout,
 * the output folder or the report file, for comparison with want.
 */
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include <nlohmann/json.hpp>

#include "cli/cli_fixture.hpp"

namespace nimbrel::testing {
namespace {

using nlohmann::json;

class UnreadPaths : public CliTest {};

// Sorted because directory_iterator gives no fixed order. A missing folder yields an empty list,
// where the iterator would throw.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(UnreadPaths, EachCommandNamesThePathsItCannotReadAndGoesOnWithTheOthers) {
    const std::string jpg = CopyFixture("photo.jpg", dir, "in/a.jpg");
    const std::string png = CopyFixture("photo.png", dir, "in/b.png");
    const std::string missing = dir / "in/missing.jpg";
    // Mode 0 on the folder bars the way to the file in it, so the copy has to be made before the
    // chmod.
    const std::string locked = CopyFixture("photo.jpg", dir, "locked/c.jpg");
    ::chmod((dir / "locked").c_str(), 0);
    const std::string noSuchFile = "nimbrel-cli: Cannot read " + missing + ": No such file or directory.\n";
    const std::string denied = "nimbrel-cli: Cannot read " + locked + ": Permission denied.\n";
    CliOptions options;
    // Mode bits do not bind root, so the denied path depends on a run that obeys them.
    options.honourModes = true;

    const auto recordPaths = [](const CliRun& run) {
        std::vector<std::string> paths;
        for (const auto& record : json::parse(run.out)) paths.push_back(record["path"]);
        return paths;
    };
    // The inner function runs after this call has returned, so it holds its own copy of name.
    const auto reportPaths = [this](const std::string& name) {
        return [this, name](const CliRun&) {
            std::vector<std::string> paths;
            if (!fs::exists(dir / name)) return paths;
            const json report = json::parse(ReadFile(dir / name));
            for (const auto& file : report["files"]) paths.push_back(file["path"]);
            return paths;
        };
    };
    const auto copies = [this](const std::string& name) {
        return [this, name](const CliRun&) { return namesIn(dir / name); };
    };
    // Gives back the name itself when something exists there. Unlike namesIn, it tells an empty
    // folder from a missing one, which matters for the clean that must not even create its folder.
    const auto written = [this](const std::string& name) {
        return [this, name](const CliRun&) {
            return fs::exists(dir / name) ? std::vector<std::string>{name} : std::vector<std::string>{};
        };
    };
    const auto nothing = [](const CliRun&) { return std::vector<std::string>{}; };
    // Messages follow the order of the arguments: with missing before locked, noSuchFile comes
    // before denied.
    const struct {
        std::string what;
        std::vector<std::string> args;
        std::string err;
        // What the readable paths came to: records listed, copies written or files reported.
        std::function<std::vector<std::string>(const CliRun&)> processed;
        std::vector<std::string> want;
    } cases[] = {
        {"inspect", {"inspect", "--json", jpg, missing, png}, noSuchFile, recordPaths, {jpg, png}},
        {"clean",
         {"clean", "-o", dir / "out", missing, jpg, locked, png},
         noSuchFile + denied,
         copies("out"),
         {"a_clean.jpg", "b_clean.png"}},
        {"report", {"report", "--json", dir / "r.json", jpg, png, locked}, denied, reportPaths("r.json"), {jpg, png}},
        // Nothing named can be read: nothing is done, not even an empty batch
        // or report, and nothing is printed but the reasons.
        {"inspect, nothing readable", {"inspect", "--json", missing}, noSuchFile, nothing, {}},
        {"clean, nothing readable",
         {"clean", "-o", dir / "none", missing, locked},
         noSuchFile + denied,
         written("none"),
         {}},
        {"report, nothing readable", {"report", "--csv", dir / "r.csv", missing}, noSuchFile, written("r.csv"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = run(c.args, options);
        // One unreadable path is enough for status 1, and a run without any readable path gets the
        // same, not the 2 of a usage error.
        EXPECT_EQ(result.status, 1) << result.out;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(c.processed(result), c.want) << result.out;
        if (c.want.empty()) {
            EXPECT_EQ(result.out, "");
        }
    }
    // The clean wrote its copies to out, so the source must still have its original bytes.
    EXPECT_EQ(ReadFile(jpg), ReadFile(Fixture("photo.jpg")));
}

}  // namespace
}  // namespace nimbrel::testing
