/*
 * Checks that the backups left by a clean in place can be deleted on request, and that nothing
 * else goes with them. The fixture adds copies of one photo, starts a clean and waits for its
 * "clean:done" event before it asks for the deletion. The requests pass through the page as JSON,
 * so the field names are tested along with the behaviour. What may be deleted is remembered by the
 * app from the last clean, so the order of add, clean and delete decides each answer, which is
 * then compared with the disk.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "app/app.hpp"
#include "app/fake_shell.hpp"
#include "support/test_support.hpp"

namespace nimbrel::app {
namespace {

using namespace nimbrel::testing;
using nlohmann::json;
using Texts = std::set<std::string>;

// Cleans in place through the page's method table, as the window does.
class DeletingBackups : public ::testing::Test {
protected:
    void SetUp() override {
        // The environment belongs to the whole process, so a path set by an earlier test would
        // otherwise still be in force when the app starts.
        unsetenv("NIMBREL_EXIFTOOL_PATH");
        page.Startup(Context::Background());
    }
    std::vector<std::string> add(const std::vector<std::string>& names) {
        std::vector<std::string> paths;
        for (const auto& name : names) paths.push_back(CopyFixture("photo.jpg", dir, "in/" + name));
        std::vector<std::string> ids;
        // The outer array is the list of arguments and the paths are its one argument: two names
        // make [["…/a.jpg", "…/b.jpg"]].
        const json added = CallPage(page, "AddPaths", json::array({paths}));
        for (const auto& file : added["files"]) ids.push_back(file["id"]);
        return ids;
    }
    // Waits for the batch's end, the n-th of the test, and answers its event.
    json clean(const std::vector<std::string>& ids, bool inPlace, size_t n) {
        json request = {{"fileIds", ids}, {"profile", "privacy"}, {"suffix", "_clean"}, {"replaceOriginal", inPlace}};
        if (!inPlace) request["outputFolder"] = dir / "out";
        CallPage(page, "StartClean", json::array({request}));
        // The shell keeps the events of earlier cleans, so n counts from the start of the test.
        // With n = 2 the wait passes over the first clean's event and the next line reads index 1.
        shell.waitFor("clean:done", n);
        return shell.named("clean:done").at(n - 1).items.at(0);
    }
    // The answer as sets: files finish in any order.
    std::pair<Texts, Texts> deleteBackups() {
        const json answer = CallPage(page, "DeleteBackups", json::array());
        return {answer.at("deleted").get<Texts>(), answer.at("failures").get<Texts>()};
    }
    std::string in(const std::string& name) const { return dir / ("in/" + name); }

    TempDir dir;
    FakeShell shell;
    App app;
    // Holds references to the app and the shell, so it is declared after them: built last,
    // destroyed first.
    Page page{app, shell};
};

TEST_F(DeletingBackups, DeletesOnlyTheBackupsTheCleanLeftAndNothingPutInTheirPlace) {
    const std::string original = ReadFile(Fixture("photo.jpg"));
    const auto ids = add({"a.jpg", "link.jpg", "folder.jpg", "other.jpg"});
    // Has the form NAME.bak.EXT but comes from no clean. It must survive, which shows that
    // deletion does not go by the name's pattern.
    WriteFile(in("holiday.bak.jpg"), "a backup of another day");
    WriteFile(dir / "victim.jpg", "what a link points to");
    const json done = clean(ids, true, 1);
    EXPECT_EQ(done["text"],
              "Cleaned 4 of 4 files. 4 backups with the original metadata are beside the files, named NAME.bak.EXT.");
    EXPECT_EQ(done["backups"], 4);
    EXPECT_EQ(done["copiesFolder"], "") << "a clean in place writes no copies";
    for (const auto* name : {"a.bak.jpg", "link.bak.jpg", "folder.bak.jpg", "other.bak.jpg"})
        ASSERT_EQ(ReadFile(in(name)), original) << name << ": the clean left no backup";

    // Since the clean, three names were given to something else.
    fs::remove(in("link.bak.jpg"));
    // A deletion that followed the link would take victim.jpg, so the target's content is checked
    // as well as the link.
    fs::create_symlink(dir / "victim.jpg", in("link.bak.jpg"));
    fs::remove(in("folder.bak.jpg"));
    fs::create_directory(in("folder.bak.jpg"));
    WriteFile(in("folder.bak.jpg/inside.jpg"), "kept");
    // Moving the backup instead of removing it keeps its inode in use, so the file written next
    // under the old name cannot receive the same one.
    fs::rename(in("other.bak.jpg"), in("moved.jpg"));
    WriteFile(in("other.bak.jpg"), "another file under the same name");

    const auto [deleted, failures] = deleteBackups();
    EXPECT_EQ(deleted, Texts{in("a.bak.jpg")});
    EXPECT_EQ(failures, (Texts{"cannot delete backup " + in("link.bak.jpg") + ": not a regular file",
                               "cannot delete backup " + in("folder.bak.jpg") + ": not a regular file",
                               "cannot delete backup " + in("other.bak.jpg") + ": not the file the clean made"}));

    // symlink_status does not follow links, so even a dangling link left under this name would
    // count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(in("a.bak.jpg"))));
    EXPECT_TRUE(fs::is_symlink(in("link.bak.jpg")));
    EXPECT_EQ(ReadFile(dir / "victim.jpg"), "what a link points to");
    EXPECT_EQ(ReadFile(in("folder.bak.jpg/inside.jpg")), "kept");
    EXPECT_EQ(ReadFile(in("other.bak.jpg")), "another file under the same name");
    EXPECT_EQ(ReadFile(in("moved.jpg")), original);
    EXPECT_EQ(ReadFile(in("holiday.bak.jpg")), "a backup of another day");
    for (const auto* name : {"a.jpg", "link.jpg", "folder.jpg", "other.jpg"}) {
        ASSERT_TRUE(fs::is_regular_file(in(name))) << name;
        EXPECT_NE(ReadFile(in(name)), original) << name << " is not the cleaned file";
    }

    // The first call used up the whole list: the three refused backups are not tried again and
    // give no second failure.
    EXPECT_EQ(deleteBackups(), (std::pair<Texts, Texts>{})) << "a clean's backups are offered once";
}

TEST_F(DeletingBackups, TheLastCleanAloneCounts) {
    clean(add({"a.jpg"}), true, 1);
    clean(add({"b.jpg"}), true, 2);
    EXPECT_EQ(deleteBackups(), (std::pair<Texts, Texts>{{in("b.bak.jpg")}, {}}));
    EXPECT_TRUE(fs::exists(in("a.bak.jpg"))) << "an earlier clean's backup was deleted";

    // A clean to copies leaves no backup, and the one before it is not offered.
    clean(add({"c.jpg"}), true, 3);
    const json copies = clean(add({"d.jpg"}), false, 4);
    EXPECT_EQ(copies["text"], "Cleaned 1 of 1 file. Cleaned copies are in " + dir / "out" + ".");
    EXPECT_EQ(copies["backups"], 0);
    EXPECT_EQ(copies["copiesFolder"], dir / "out");
    EXPECT_EQ(deleteBackups(), (std::pair<Texts, Texts>{}));
    // The backup of c.jpg stays on disk: the later clean to copies took it off the list without
    // touching the file.
    EXPECT_TRUE(fs::exists(in("c.bak.jpg")));
}

}  // namespace
}  // namespace nimbrel::app
