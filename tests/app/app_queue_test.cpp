/*
 * Drives the file queue from start-up to concurrent use: identifiers, walk order, sorting,
 * removal, drops, and what happens when the engine is missing, broken or not started yet. Most
 * tests build a Started, which sets the engine variable and then runs start-up, and go on to
 * compare identifiers or names of the rows. Identifiers are handed out in the order of adding, so
 * they double as a record of which add made which row. The last two tests run threads against the
 * app and check what must hold under any interleaving.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>

#include "app/app.hpp"
#include "app/fake_shell.hpp"
#include "model/json_records.hpp"
#include "support/test_support.hpp"

namespace nimbrel::app {
namespace {

using namespace nimbrel::testing;

std::vector<std::string> ids(const std::vector<model::FileEntryPtr>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f->Id);
    return out;
}

std::vector<std::string> names(const std::vector<model::FileEntryPtr>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f->Name);
    return out;
}

// An app that has been through start-up. The page refers to the shell and the app, so it is
// declared last and destroyed first.
struct Started {
    FakeShell shell;
    App app;
    Page page{app, shell};
    // The variable must be settled before start-up, which reads the engine's place from it. It is
    // not restored afterwards; each Started sets or clears it anew, so a path from one test does
    // not reach the next.
    explicit Started(const char* exiftool = nullptr) {
        if (exiftool)
            setenv("NIMBREL_EXIFTOOL_PATH", exiftool, 1);
        else
            unsetenv("NIMBREL_EXIFTOOL_PATH");
        page.Startup(Context::Background());
    }
};

// Records a failed add as a test failure and returns an empty list, so callers that only compare
// lists can go on.
std::vector<model::FileEntryPtr> added(const Result<Added>& r) {
    EXPECT_TRUE(r.ok()) << (r ? "" : r.message());
    return r ? r->Files : std::vector<model::FileEntryPtr>{};
}

TEST(AppQueue, IdentifiersKeepCountingAcrossClears) {
    Started s;
    const auto photo = Fixture("photo.jpg");
    EXPECT_EQ(ids(added(s.app.AddPaths({photo}))), std::vector<std::string>{"f1"});
    EXPECT_TRUE(added(s.app.AddPaths({photo})).empty()) << "a path queued already takes no identifier";
    // This row gets f2, because the refused duplicate before it used up no number.
    added(s.app.AddPaths({Fixture("photo.png")}));
    added(s.app.AddPaths({Fixture("notes.txt")}));
    EXPECT_EQ(ids(s.app.GetFiles()), (std::vector<std::string>{"f1", "f2", "f3"}));
    s.app.ClearFiles();
    EXPECT_TRUE(s.app.GetFiles().empty());
    // The count goes on from f3 to f4 although the queue is empty, so an identifier held from
    // before the clear cannot point to a new row.
    EXPECT_EQ(ids(added(s.app.AddPaths({photo}))), std::vector<std::string>{"f4"}) << "a cleared path comes back";
}

TEST(AppQueue, FolderWalkOrderLinksAndMissingPaths) {
    Started s;
    TempDir dir;
    CopyFixture("photo.jpg", dir, "album/b.jpg");
    CopyFixture("photo.png", dir, "album/A.png");
    CopyFixture("doc.pdf", dir, "album/a/z.pdf");
    CopyFixture("notes.txt", dir, "album/notes.txt");
    CopyFixture("photo.jpg", dir, "elsewhere/linked.jpg");
    fs::create_directory_symlink(dir / "elsewhere", dir / "album/c-link");
    const auto files = added(s.app.AddPaths({dir / "album", dir / "missing.jpg", Fixture("notes.txt")}));
    // Names are walked in byte order, with "A" (65) before "a" (97) before "b" (98), and folder a
    // is entered at its own place in that order. The album's notes.txt is passed over, the link is
    // not followed, and the missing path makes no row. The notes.txt at the end is the one given
    // directly.
    EXPECT_EQ(names(files), (std::vector<std::string>{"A.png", "z.pdf", "b.jpg", "notes.txt"}));
    EXPECT_EQ(files[1]->Path, dir / "album/a/z.pdf");
    EXPECT_EQ(files[3]->Status, "unsupported") << "a file chosen directly is queued whatever its extension";
}

TEST(AppQueue, AnEmptyAddAddsNothing) {
    Started s;
    // An empty queue is written as an empty array and not as null.
    EXPECT_EQ(model::ToJson(s.app.GetFiles()), "[]");
    auto none = s.app.AddPaths({});
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->Files.empty());
    EXPECT_TRUE(none->FolderErrors.empty());
    EXPECT_EQ(none->AlreadyListed, 0);
}

TEST(AppQueue, RemoveKeepsOrderAndIgnoresUnknownIds) {
    Started s;
    for (const char* name : {"notes.txt", "photo.jpg", "photo.png"}) added(s.app.AddPaths({Fixture(name)}));
    // The rows are f1 to f3 in the order of the loop above. Removing f2 must not renumber f3, and
    // f99 matches nothing.
    s.app.RemoveFiles({"f2", "f99"});
    EXPECT_EQ(ids(s.app.GetFiles()), (std::vector<std::string>{"f1", "f3"}));
}

TEST(AppQueue, SortedFilesByteOrderAndStable) {
    Started s;
    TempDir dir;
    CopyFixture("notes.txt", dir, "one/b.txt");
    CopyFixture("notes.txt", dir, "one/a.txt");
    CopyFixture("notes.txt", dir, "two/a.txt");
    CopyFixture("notes.txt", dir, "B.txt");
    added(s.app.AddPaths({dir / "one/b.txt", dir / "one/a.txt", dir / "two/a.txt", dir / "B.txt"}));
    // Only the name is compared, not the folder. "B.txt" (f4) sorts before the lower-case names
    // because B is 66 and a is 97. The two a.txt rows tie and keep their queue order, f2 before
    // f3, and b.txt (f1) comes last.
    EXPECT_EQ(ids(s.app.SortedFiles()), (std::vector<std::string>{"f4", "f2", "f3", "f1"}));
}

TEST(AppQueue, DropsEmitFilesAdded) {
    Started s;
    ASSERT_TRUE(s.shell.drop) << "start-up subscribes to drops";
    TempDir dir;
    fs::create_directories(dir / "empty-album");
    CopyFixture("notes.txt", dir, "empty-album/readme.txt");
    // The folder holds only a text file, which a walk passes over. The drop still sends an event,
    // with empty lists, and uses no identifier, which is why the next drop's row is f1.
    s.shell.drop(10, 20, {dir / "empty-album"});
    s.shell.drop(10, 20, {Fixture("notes.txt")});
    const auto events = s.shell.named("files:added");
    ASSERT_EQ(events.size(), 2u);
    ASSERT_EQ(events[0].items.size(), 1u);
    EXPECT_EQ(events[0].items[0], nlohmann::json({{"files", nlohmann::json::array()},
                                                  {"folderErrors", nlohmann::json::array()},
                                                  {"alreadyListed", 0},
                                                  {"error", ""}}));
    ASSERT_EQ(events[1].items.size(), 1u);
    const auto& files = events[1].items[0]["files"];
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]["status"], "unsupported");
    EXPECT_EQ(files[0]["id"], "f1");
}

TEST(AppQueue, EngineMissingRefusesAddsButStillOpensDialogs) {
    TempDir dir;
    const std::string missing = dir / "no-exiftool";
    // The folder itself exists but no file of this name is in it, so start-up finishes and keeps
    // the reason for later calls.
    Started s(missing.c_str());
    const std::string message =
        "ExifTool engine is not available: NIMBREL_EXIFTOOL_PATH is set but does not point to a file: " + missing;

    const auto status = s.app.GetEngineStatus();
    EXPECT_EQ(
        model::ToJson(status),
        R"({"ready":false,"error":"NIMBREL_EXIFTOOL_PATH is set but does not point to a file: )" + missing + "\"}");

    EXPECT_EQ(s.app.AddPaths({Fixture("photo.jpg")}).message(), message);
    s.shell.filesAnswer = std::vector<std::string>{Fixture("photo.jpg")};
    EXPECT_EQ(s.page.AddFilesDialog().message(), message);
    // An empty choice ends before the engine is asked for, so a cancel succeeds even here, where
    // an add would be refused.
    s.shell.filesAnswer = std::vector<std::string>{};
    auto cancelled = s.page.AddFilesDialog();
    ASSERT_TRUE(cancelled.ok()) << "a cancelled dialog is no error";
    EXPECT_TRUE(cancelled->Files.empty());
    s.shell.folderAnswer = dir.path().string();
    EXPECT_EQ(s.page.AddFolderDialog().message(), message);
    // All three dialogs were opened, including the two whose adds were then refused: the engine
    // check comes after the choice.
    EXPECT_EQ(s.shell.dialogCalls,
              (std::vector<std::string>{"files:Add files", "files:Add files", "folder:Add folder"}));

    s.shell.drop(0, 0, {Fixture("photo.jpg")});
    const auto events = s.shell.named("files:added");
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].items.size(), 1u);
    // A drop has no caller to return an error to, so the refusal travels in the event, with the
    // other keys present and empty.
    EXPECT_EQ(events[0].items[0], nlohmann::json({{"files", nlohmann::json::array()},
                                                  {"folderErrors", nlohmann::json::array()},
                                                  {"alreadyListed", 0},
                                                  {"error", message}}));
    // The engine is checked even when the list of files to clean is empty.
    EXPECT_EQ(s.app.StartClean({}).message(), message);
}

TEST(AppQueue, EngineStatusReadyAndVersionFailure) {
    Started ready;
    // The version command ends its output with a newline; five characters are enough for a version
    // of the form 12.34 and cut it off.
    EXPECT_EQ(model::ToJson(ready.app.GetEngineStatus()), R"({"ready":true,"path":")" + ExifToolPath() +
                                                              R"(","version":")" +
                                                              Capture("/usr/bin/exiftool -ver").substr(0, 5) + "\"}");

    TempDir dir;
    // The shell text closes the quote, adds an escaped apostrophe and opens the quote again, so
    // the script prints "Can't". That line from the error output has to turn up in the status,
    // next to the path, which is kept because the file was found.
    const auto broken = WriteScript(dir / "exiftool", "echo 'Can'\\''t locate Image/ExifTool.pm' >&2; exit 2");
    Started failing(broken.c_str());
    EXPECT_EQ(model::ToJson(failing.app.GetEngineStatus()),
              R"({"ready":false,"path":")" + broken +
                  R"(","error":"ExifTool is not installed properly (ExifTool: Can't locate Image/ExifTool.pm)."})");
}

TEST(AppQueue, BeforeStartupNothingIsReady) {
    // No page and no start-up, so there is no reason to report yet and the message ends after the
    // colon.
    App app;
    EXPECT_EQ(model::ToJson(app.GetEngineStatus()), R"({"ready":false})");
    EXPECT_EQ(app.AddPaths({Fixture("photo.jpg")}).message(), "ExifTool engine is not available: ");
}

TEST(AppQueue, CallsOverlappingStartupSeeNoneOrAllOfIt) {
    unsetenv("NIMBREL_EXIFTOOL_PATH");
    // A race shows only now and then, so it is tried 20 times, each with a new app that has not
    // started.
    for (int round = 0; round < 20; ++round) {
        FakeShell shell;
        App app;
        Page page{app, shell};
        // Holds the starter thread back until this thread is about to add, so that start-up falls
        // among the adds and not before them.
        std::atomic<bool> go{false};
        std::vector<std::string> seen;
        std::thread starter([&] {
            while (!go) std::this_thread::yield();
            page.Startup(Context::Background());
        });
        go = true;
        for (int i = 0; i < 50; ++i) {
            auto r = app.AddPaths({Fixture("notes.txt")});
            // Either the engine is not there yet (empty message) or it is complete.
            if (!r) {
                // The empty reason is the one error allowed; any other text would mean that a
                // half-finished start-up was seen.
                EXPECT_EQ(r.message(), "ExifTool engine is not available: ");
            } else {
                // Kept in a variable so that the first row is read only if it exists; the
                // expectation alone would not stop the test.
                const bool one = r->Files.size() == 1;
                EXPECT_TRUE(one) << "a complete engine queued the file";
                if (one) {
                    EXPECT_EQ(r->Files[0]->Status, "unsupported");
                }
                // A path already queued is not added again: the next add starts afresh.
                app.ClearFiles();
            }
        }
        // The thread uses the page, the app and the shell by reference, so it must end before the
        // round destroys them.
        starter.join();
    }
}

TEST(AppQueue, ConcurrentAddsListsRemovesAndClears) {
    Started s;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // Shifting by the thread number makes the four threads do four different things at
                // the same i: at i = 0 they add, list, remove and clear or sort.
                switch ((t + i) % 4) {
                    case 0:
                        // The same path twice in one add, so that the check for duplicates is
                        // raced within a call as well as between calls.
                        added(s.app.AddPaths({Fixture("notes.txt"), Fixture("notes.txt")}));
                        break;
                    case 1:
                        s.app.GetFiles();
                        break;
                    case 2:
                        // Guesses at identifiers, which may be queued, removed already or, like
                        // f0, never given out; the removal has to cope with each.
                        s.app.RemoveFiles({"f" + std::to_string(i)});
                        break;
                    default:
                        // This branch needs (t + i) % 4 to be 3, and i % 8 == 3 makes i % 4 equal
                        // 3, so only thread 0 clears, at i = 3, 11 and 19. The other turns sort.
                        // The cast gives both sides of the conditional the type void.
                        i % 8 == 3 ? s.app.ClearFiles() : (void)s.app.SortedFiles();
                        break;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    const auto files = s.app.GetFiles();
    std::set<std::string> unique;
    // How many rows are left depends on the interleaving, so only uniqueness is checked; insert
    // reports false for an identifier seen before.
    for (const auto& f : files) EXPECT_TRUE(unique.insert(f->Id).second) << "identifier twice: " << f->Id;
}

}  // namespace
}  // namespace nimbrel::app
