/*
 * Adds paths that are partly unreadable or missing, and checks that what can be read is queued
 * while the rest is reported as messages in the same answer. The same album goes through direct
 * calls, calls by method name, both dialogs and drops, and the expected message is built once in
 * the set-up. The queue lives as long as a test, so a later add of the album reports its photo as
 * listed already unless the queue was cleared in between.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "app/fake_shell.hpp"
#include "app/methods.hpp"
#include "support/permissions.hpp"
#include "support/test_support.hpp"

namespace nimbrel::app {
namespace {

using namespace nimbrel::testing;
using nlohmann::json;

// An album whose sub-folder "locked" cannot be read; the calls of each test
// run on this thread, which is where the modes apply.
class UnreadableFolder : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("NIMBREL_EXIFTOOL_PATH");
        page.Startup(Context::Background());
        CopyFixture("photo.jpg", dir, "album/photo.jpg");
        // Has to be copied before the folder gets mode 0, which denies creating files in it.
        CopyFixture("photo.png", dir, "album/locked/hidden.png");
        ::chmod((dir / "album/locked").c_str(), 0);
        album = dir / "album";
        // The album path has no trailing separator, so the message can be compared byte for byte
        // with the one a walk builds.
        message = "cannot read folder " + album + "/locked: Permission denied";
    }
    json call(const std::string& method, const json& args) { return CallPage(page, method, args); }
    TempDir dir;
    FakeShell shell;
    App app;
    Page page{app, shell};
    std::string album;
    std::string message;
};

TEST_F(UnreadableFolder, AnAddQueuesWhatItCanReadAndNamesEachFolderItCannot) {
    // Declared first and kept to the end of the test, so that it covers each add below.
    ModesApply modes;
    // The unreadable sub-folder comes up during the walk of the first path, yet notes.txt after it
    // is still queued: one bad folder does not end the add.
    auto added = app.AddPaths({album, Fixture("notes.txt")});
    ASSERT_TRUE(added.ok()) << "an unreadable folder is no failure of the add";
    ASSERT_EQ(added->Files.size(), 2u);
    EXPECT_EQ(added->Files[0]->Name, "photo.jpg");
    EXPECT_EQ(added->Files[1]->Name, "notes.txt");
    EXPECT_EQ(added->FolderErrors, std::vector<std::string>{message});

    // Naming the locked folder itself gives the same message as meeting it in a walk.
    auto none = app.AddPaths({album + "/locked"});
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->Files.empty());
    EXPECT_EQ(none->FolderErrors, std::vector<std::string>{message});
    EXPECT_EQ(app.GetFiles().size(), 2u);
}

TEST_F(UnreadableFolder, TheMethodsAnswerTheMessagesBesideTheRecords) {
    ModesApply modes;
    const json some = call("AddPaths", json::array({json::array({album})}));
    ASSERT_TRUE(some.is_object()) << some;
    ASSERT_EQ(some["files"].size(), 1u);
    EXPECT_EQ(some["files"][0]["name"], "photo.jpg");
    EXPECT_EQ(some["folderErrors"], json::array({message}));
    EXPECT_EQ(some["alreadyListed"], 0);

    // Comparing the whole object also rules out extra keys. The inner braces around message are
    // read as an array of one string, since a lone string is not a key and value pair.
    EXPECT_EQ(call("AddPaths", json::array({json::array({album + "/locked"})})),
              json({{"files", json::array()}, {"folderErrors", {message}}, {"alreadyListed", 0}}));

    shell.folderAnswer = album;
    EXPECT_EQ(call("AddFolderDialog", json::array()),
              json({{"files", json::array()}, {"folderErrors", {message}}, {"alreadyListed", 1}}))
        << "the folder's one readable file is queued already";
    // With the queue empty the same dialog answer moves the photo from the count to the records: 1
    // listed and 0 files become 0 listed and 1 file. The folder message stays, as it does not
    // depend on the queue.
    app.ClearFiles();
    const json folder = call("AddFolderDialog", json::array());
    EXPECT_EQ(folder["files"].size(), 1u);
    EXPECT_EQ(folder["folderErrors"], json::array({message}));
    EXPECT_EQ(folder["alreadyListed"], 0);

    // The files dialog can hand over a folder as well; it is treated as a path like one given to
    // AddPaths.
    shell.filesAnswer = std::vector<std::string>{album + "/locked"};
    EXPECT_EQ(call("AddFilesDialog", json::array()),
              json({{"files", json::array()}, {"folderErrors", {message}}, {"alreadyListed", 0}}));

    // A readable folder answers the same shape, with no message.
    app.ClearFiles();
    const json plain = call("AddPaths", json::array({json::array({album + "/photo.jpg"})}));
    ASSERT_EQ(plain["files"].size(), 1u) << plain;
    EXPECT_EQ(plain["folderErrors"], json::array());
}

TEST_F(UnreadableFolder, ADropNamesThemInItsOneItem) {
    ModesApply modes;
    // Start-up sets the drop handler; without it the calls below would have nothing to run.
    ASSERT_TRUE(shell.drop);
    shell.drop(0, 0, {album});
    // The second drop names only the photo, which the first one queued. It therefore counts 1 and
    // has no folder message, because the locked folder is not visited.
    shell.drop(0, 0, {album + "/photo.jpg"});
    const auto events = shell.named("files:added");
    ASSERT_EQ(events.size(), 2u);
    ASSERT_EQ(events[0].items.size(), 1u);
    const json first = events[0].items[0];
    EXPECT_EQ(first["files"].size(), 1u);
    EXPECT_EQ(first["folderErrors"], json::array({message}));
    EXPECT_EQ(first["alreadyListed"], 0);
    EXPECT_EQ(first["error"], "");
    ASSERT_EQ(events[1].items.size(), 1u);
    EXPECT_EQ(events[1].items[0],
              json({{"files", json::array()}, {"folderErrors", json::array()}, {"alreadyListed", 1}, {"error", ""}}));
}

// A path given on the command line (or dropped, then moved away) may not be
// there: the add names it beside the folders instead of passing it over.
TEST_F(UnreadableFolder, ADropNamesEachPathItCannotFind) {
    ModesApply modes;
    const std::string missing = dir / "missing.jpg";
    // The two bad paths come first, to show that the good one after them is still reached. The
    // hidden file exists, but its folder cannot be entered, so it fails with a permission error
    // and not as missing.
    shell.drop(0, 0, {missing, album + "/locked/hidden.png", album + "/photo.jpg"});
    const auto events = shell.named("files:added");
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].items.size(), 1u);
    const json added = events[0].items[0];
    ASSERT_EQ(added["files"].size(), 1u);
    EXPECT_EQ(added["files"][0]["path"], album + "/photo.jpg");
    // The messages keep the order in which the paths were dropped. They say "cannot read" without
    // "folder", unlike the message for a folder that fails during a walk.
    EXPECT_EQ(added["folderErrors"], json::array({"cannot read " + missing + ": No such file or directory",
                                                  "cannot read " + album + "/locked/hidden.png: Permission denied"}));
}

}  // namespace
}  // namespace nimbrel::app
