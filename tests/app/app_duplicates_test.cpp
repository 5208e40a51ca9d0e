// A path that a row has already gets no second row, however it is written
// and whichever way it comes (a file, a folder walk, a dialog, a drop); the
// answer says how many were queued already.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/app.hpp"
#include "app/fake_shell.hpp"
#include "app/methods.hpp"
#include "support/test_support.hpp"

namespace nimbrel::app {
namespace {

using namespace nimbrel::testing;
using nlohmann::json;

// Photos a.jpg, b.png and sub/d.webp are what a walk of the album queues; sub/c.txt is passed over
// by a walk but queued when named directly. The page holds references to the app and the shell, so
// both are declared before it and outlive it.
class Duplicates : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared before start-up, so that a path inherited from the environment cannot decide
        // which engine the test gets.
        unsetenv("NIMBREL_EXIFTOOL_PATH");
        page.Startup(Context::Background());
        CopyFixture("photo.jpg", dir, "album/a.jpg");
        CopyFixture("photo.png", dir, "album/b.png");
        CopyFixture("notes.txt", dir, "album/sub/c.txt");
        CopyFixture("photo.webp", dir, "album/sub/d.webp");
    }
    // The names an add queued, and how many of its paths were queued already.
    std::pair<std::vector<std::string>, int64_t> add(const std::vector<std::string>& paths) {
        auto r = app.AddPaths(paths);
        EXPECT_TRUE(r.ok()) << (r ? "" : r.message());
        // A failed add gives -1, a count no step expects, so the comparison at the caller fails as
        // well and the missing value is never read.
        if (!r) return {{}, -1};
        std::vector<std::string> names;
        for (const auto& f : r->Files) names.push_back(f->Name);
        return {names, r->AlreadyListed};
    }
    json call(const std::string& method, const json& args) { return CallPage(page, method, args); }
    TempDir dir;
    FakeShell shell;
    App app;
    Page page{app, shell};
};

TEST_F(Duplicates, APathQueuedAlreadyIsCountedNotAddedAgain) {
    const std::string a = dir / "album/a.jpg";
    const std::string relative = fs::relative(a, fs::current_path());
    // The steps share one queue, so their order matters. After the fifth step a.jpg and b.png are
    // queued, so the walk counts 2 and adds d.webp. The second walk counts 3, not 4, because c.txt
    // is queued by then but a walk does not look at it.
    struct Step {
        std::string name;
        std::vector<std::string> paths;
        std::vector<std::string> added;
        int64_t listed;
    } steps[] = {
        {"first add", {a}, {"a.jpg"}, 0},
        {"the same path", {a}, {}, 1},
        {"written otherwise", {dir / "album/./a.jpg", dir / "album//a.jpg", dir / "album/sub/../a.jpg"}, {}, 3},
        {"relative to the working folder", {relative}, {}, 1},
        {"twice in one add", {dir / "album/b.png", dir / "album/b.png"}, {"b.png"}, 1},
        {"a folder walk meets them", {dir / "album"}, {"d.webp"}, 2},
        {"a chosen file the walk passed over", {dir / "album/sub/c.txt"}, {"c.txt"}, 0},
        {"the folder again, with a trailing separator", {dir / "album/"}, {}, 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(add(step.paths), std::make_pair(step.added, step.listed));
    }
    // The four rows are a.jpg, b.png, d.webp and c.txt, however many spellings were tried.
    EXPECT_EQ(app.GetFiles().size(), 4u);

    // A removed row's path can come back; a cleared queue takes everything again.
    app.RemoveFiles({app.GetFiles()[0]->Id});
    // Row 0 was a.jpg, the first path queued, so only that one is new again while b.png still
    // counts as 1.
    EXPECT_EQ(add({a, dir / "album/b.png"}), std::make_pair(std::vector<std::string>{"a.jpg"}, int64_t{1}));
    app.ClearFiles();
    EXPECT_EQ(add({dir / "album"}).first, (std::vector<std::string>{"a.jpg", "b.png", "d.webp"}));
}

TEST_F(Duplicates, EveryWayOfAddingSaysHowManyWereQueuedAlready) {
    // Seeds the queue with a.jpg, so that the first way below already finds one path listed. The
    // outer array holds the arguments of the call and the inner one is the single argument, a list
    // of paths.
    ASSERT_EQ(call("AddPaths", json::array({json::array({dir / "album/a.jpg"})}))["files"].size(), 1u);
    shell.filesAnswer = std::vector<std::string>{dir / "album/a.jpg", dir / "album/b.png"};
    shell.folderAnswer = dir / "album";
    // Each answer is a function, run only when the loop reaches it, because it has to see the rows
    // left by the ways before it. The files dialog finds a.jpg and adds b.png; the folder dialog
    // finds both and adds d.webp; the drop finds those three and adds c.txt.
    struct Way {
        std::string name;
        std::function<json()> answer;
        std::vector<std::string> added;
        int64_t listed;
    } ways[] = {
        {"AddPaths", [&] { return call("AddPaths", json::array({json::array({dir / "album/a.jpg"})})); }, {}, 1},
        {"AddFilesDialog", [&] { return call("AddFilesDialog", json::array()); }, {"b.png"}, 1},
        {"AddFolderDialog", [&] { return call("AddFolderDialog", json::array()); }, {"d.webp"}, 2},
        {"a drop",
         [&] {
             shell.drop(0, 0, {dir / "album", dir / "album/sub/c.txt"});
             const auto events = shell.named("files:added");
             EXPECT_EQ(events.back().items.size(), 1u);
             json added = events.back().items[0];
             EXPECT_EQ(added["error"], "");
             // A drop's item carries an error key that a call's answer lacks. Once checked it is
             // taken out, so the loop can hold both to the same three keys.
             added.erase("error");
             return added;
         },
         {"c.txt"},
         3},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const json answer = way.answer();
        ASSERT_TRUE(answer.is_object()) << answer;
        // The exact size catches an extra key, which the lookups by name below would not notice.
        EXPECT_EQ(answer.size(), 3u) << answer;
        EXPECT_EQ(answer["alreadyListed"], way.listed);
        EXPECT_EQ(answer["folderErrors"], json::array());
        std::vector<std::string> added;
        for (const auto& record : answer["files"]) added.push_back(record["name"]);
        EXPECT_EQ(added, way.added);
    }
    // Nothing queued already: the same shape, with a count of none, from a call and a drop.
    CopyFixture("photo.tif", dir, "new/e.tif");
    const json fresh = call("AddPaths", json::array({json::array({dir / "new/e.tif"})}));
    EXPECT_EQ(fresh["alreadyListed"], 0);
    EXPECT_EQ(fresh["files"].size(), 1u);
    CopyFixture("photo.heic", dir, "new/f.heic");
    shell.drop(0, 0, {dir / "new/f.heic"});
    const json dropped = shell.named("files:added").back().items[0];
    EXPECT_EQ(dropped["alreadyListed"], 0);
    EXPECT_EQ(dropped["files"].size(), 1u);
    // Four rows from the album plus e.tif and f.heic.
    EXPECT_EQ(app.GetFiles().size(), 6u);
}

}  // namespace
}  // namespace nimbrel::app
