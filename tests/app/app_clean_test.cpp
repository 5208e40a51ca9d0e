/*
 * Follows a cleaning batch from its request to its final event, and covers the page's two folder
 * methods. The fixture puts a page and a fake shell around the app and reads what was emitted as
 * JSON, while the typed tests hand the app callbacks and no page. A batch runs in the background
 * after StartClean returns, so a test waits for the end before it reads results or rows. Progress
 * comes in the order files finish, but the final list keeps the order of the request. State
 * written by the typed callbacks is shared with the test's thread and guarded by a mutex.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "app/app.hpp"
#include "app/fake_shell.hpp"
#include "app/methods.hpp"
#include "report/csv_report.hpp"
#include "report/privacy_report.hpp"
#include "support/test_support.hpp"

namespace nimbrel::app {
namespace {

// A privacy clean of the files into DIR/out, with the default suffix.
model::CleanRequest copiesRequest(const testing::TempDir& dir, const std::vector<std::string>& ids) {
    // Fields not set here keep the defaults of CleanRequest.
    model::CleanRequest r;
    r.FileIds = ids;
    r.Profile = "privacy";
    r.OutputFolder = dir / "out";
    r.Suffix = "_clean";
    return r;
}

using namespace nimbrel::testing;
using nlohmann::json;

// A real ExifTool whose writes take a while, so a batch can be caught running.
std::string slowExifTool(const TempDir& dir, const std::string& delay = "1") {
    // A command with -o or -overwrite_original is taken for a write and sleeps first; others run
    // at once, so adding files stays quick. The spaces around $* let an option match in first or
    // last place too: "-o x.jpg a.jpg" becomes " -o x.jpg a.jpg ", which holds " -o ". With exec
    // the real program takes the shell's place, so its output and exit status are passed on
    // unchanged.
    return WriteScript(dir / "slow-exiftool", "case \" $* \" in *' -o '*|*' -overwrite_original '*) sleep " + delay +
                                                  ";; esac\n"
                                                  "exec /usr/bin/exiftool \"$@\"");
}

class CleanJob : public ::testing::Test {
protected:
    // Call this before anything else in a test. The variable outlives the test that set it and may
    // name a script in that test's folder, so it is set or cleared afresh here, before the app
    // starts.
    void start(const std::string& exiftool = "") {
        if (exiftool.empty())
            unsetenv("NIMBREL_EXIFTOOL_PATH");
        else
            setenv("NIMBREL_EXIFTOOL_PATH", exiftool.c_str(), 1);
        page.Startup(Context::Background());
    }
    std::vector<std::string> add(const std::vector<std::string>& paths) {
        auto r = app.AddPaths(paths);
        // An ASSERT macro cannot be used here, since it returns without a value and this function
        // has one to return.
        EXPECT_TRUE(r.ok());
        std::vector<std::string> ids;
        for (const auto& f : r.value().Files) ids.push_back(f->Id);
        return ids;
    }
    model::CleanRequest request(const std::vector<std::string>& ids) { return copiesRequest(dir, ids); }
    TempDir dir;
    FakeShell shell;
    App app;
    Page page{app, shell};
};

// The document is there to fail: it is refused for its type declaration, so one batch shows two
// successes beside a failure.
TEST_F(CleanJob, BatchReportsEachFileThenTheEndAndStoresTheCopies) {
    start();
    const auto ids = add({CopyFixture("photo.jpg", dir, "in/a.jpg"), CopyFixture("photo.png", dir, "in/b.png"),
                          CopyFixture("entities.docx", dir, "in/c.docx")});
    ASSERT_TRUE(app.StartClean(request(ids)));
    auto events = shell.waitFor("clean:done");
    // The add reported its own progress to the same shell. Without those events three progress
    // events and one end remain, and the indexes below count from the batch's first event.
    std::erase_if(events, [](const auto& event) { return event.name == "files:progress"; });
    ASSERT_EQ(events.size(), 4u);
    // One event per finished file, counted in the order files finish.
    // Each carries its row as GetFiles answers it after the batch: a row
    // changes once per result.
    std::map<std::string, json> rows;
    // Read after "clean:done", when the rows no longer change, and keyed by identifier because
    // event i need not belong to the i-th file asked for.
    for (const auto& row : json::parse(CallMethod(page, "GetFiles", "[]").value())) rows[row["id"]] = row;
    std::set<std::string> reported;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].name, "clean:progress");
        EXPECT_EQ(events[i].items[0]["index"], i);
        EXPECT_EQ(events[i].items[0]["total"], 3);
        const std::string id = events[i].items[0]["result"]["fileId"];
        reported.insert(id);
        EXPECT_EQ(events[i].items[0]["file"], rows[id]) << id;
    }
    // Three events and three distinct identifiers: no file was reported twice or left out.
    EXPECT_EQ(reported, (std::set<std::string>(ids.begin(), ids.end())));
    EXPECT_EQ(events[3].items.size(), 1u);
    EXPECT_EQ(events[3].items[0]["text"], "Cleaned 2 of 3 files. 1 failed. Cleaned copies are in " + dir / "out" + ".");
    EXPECT_EQ(events[3].items[0]["copiesFolder"], dir / "out");
    EXPECT_EQ(events[3].items[0]["backups"], 0);
    const json done = events[3].items[0]["results"];
    // Unlike the events, these results follow the request, so 0 is a.jpg and 2 is the document
    // whichever finished first.
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(done[0]["success"], true) << done[0].dump();
    EXPECT_EQ(done[0]["outputPath"], dir / "out/a_clean.jpg");
    EXPECT_EQ(done[2]["success"], false);
    EXPECT_EQ(done[2]["error"], "document part word/document.xml: document type declarations are not allowed");

    // The queue keeps its identifiers and order; cleaned rows now describe the copies.
    const auto files = app.GetFiles();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0]->Id, ids[0]);
    EXPECT_EQ(files[0]->Path, dir / "out/a_clean.jpg");
    EXPECT_EQ(files[0]->Name, "a_clean.jpg");
    EXPECT_EQ(files[0]->CleanedPath, dir / "out/a_clean.jpg");
    EXPECT_EQ(files[1]->Path, dir / "out/b_clean.png");
    // A result without a re-inspection keeps the record and notes the failure.
    EXPECT_EQ(files[2]->Path, dir / "in/c.docx");
    EXPECT_EQ(files[2]->CleanError, done[2]["error"]);
    EXPECT_FALSE(files[2]->CleanCancelled) << "a refused file is no cancelled one";
    EXPECT_FALSE(done[2].contains("cancelled"));
    // The metadata read when the file was added is still there after the failed clean.
    EXPECT_TRUE(files[2]->Metadata.has_value());
}

// The slow writes keep the first batch running for at least a second, long enough for the second
// request to be refused.
TEST_F(CleanJob, OneBatchAtATimeAndTheNextIsAcceptedWhenDoneArrives) {
    start(slowExifTool(dir));
    const auto ids = add({CopyFixture("photo.jpg", dir, "in/a.jpg")});
    // The page starts the next batch from its "clean:done" listener.
    std::promise<Status> fromDone;
    auto fromDoneResult = fromDone.get_future();
    bool tried = false;
    shell.onEmit = [&](const Event& e) {
        // The batch started here ends with a "clean:done" of its own. Without the flag that event
        // would start yet another batch and set the promise a second time, which throws.
        if (e.name == "clean:done" && !tried) {
            tried = true;
            // A request with no files is enough to learn whether a batch is accepted, and it ends
            // without waiting for ExifTool.
            fromDone.set_value(app.StartClean(request({})));
        }
    };
    ASSERT_TRUE(app.StartClean(request(ids)));
    EXPECT_EQ(app.StartClean(request(ids)).message(), "a cleaning batch is already running");
    shell.waitFor("clean:done", 2);
    const Status accepted = fromDoneResult.get();
    EXPECT_TRUE(accepted.ok()) << accepted.message();
    // The second batch may report before the first one's event is recorded.
    std::multiset<size_t> sizes;
    for (const auto& done : shell.named("clean:done")) sizes.insert(done.items[0]["results"].size());
    EXPECT_EQ(sizes, (std::multiset<size_t>{0, 1})) << "a batch with no stored file still ends with an empty list";
    // The one file of the first batch accounts for this event; the empty batch reports no
    // progress, just its end.
    EXPECT_EQ(shell.named("clean:progress").size(), 1u);
}

TEST_F(CleanJob, RemovedFilesAreReportedButNotStoredBack) {
    start(slowExifTool(dir));
    const auto ids = add({CopyFixture("photo.jpg", dir, "in/a.jpg"), CopyFixture("photo.jpg", dir, "in/b.jpg")});
    ASSERT_TRUE(app.StartClean(request(ids)));
    // Falls within the second that each write sleeps, so the row disappears while its file is
    // still being cleaned. The batch goes on with both files and reports both.
    app.RemoveFiles({ids[1]});
    shell.waitFor("clean:done");
    const auto progress = shell.named("clean:progress");
    ASSERT_EQ(progress.size(), 2u);
    for (const auto& event : progress) {
        const json& item = event.items[0];
        // Files finish in any order, so the event is recognised by its identifier and not by its
        // place.
        if (item["result"]["fileId"] == ids[1])
            EXPECT_TRUE(item["file"].is_null()) << "a row no longer queued";
        else
            EXPECT_EQ(item["file"]["name"], "a_clean.jpg");
    }
    const auto files = app.GetFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]->Id, ids[0]);
}

TEST_F(CleanJob, DuplicateIdentifiersAreCleanedTwice) {
    start();
    const auto ids = add({CopyFixture("photo.jpg", dir, "in/a.jpg")});
    // The unknown "f99" is passed over without a failure: three identifiers give two results.
    ASSERT_TRUE(app.StartClean(request({ids[0], ids[0], "f99"})));
    const auto events = shell.waitFor("clean:done");
    const auto done = events.back().items[0]["results"];
    ASSERT_EQ(done.size(), 2u);
    // Compared as a set because either of the two may be first to take the plain name; the other
    // gets " (2)".
    EXPECT_EQ((std::set<std::string>{done[0]["outputPath"], done[1]["outputPath"]}),
              (std::set<std::string>{dir / "out/a_clean.jpg", dir / "out/a_clean (2).jpg"}));
    // The two run side by side; the record ends with the one reported last.
    std::string last;
    for (const auto& event : events)
        if (event.name == "clean:progress") last = event.items[0]["result"]["outputPath"];
    EXPECT_EQ(app.GetFiles()[0]->Path, last);
}

TEST_F(CleanJob, CancelStopsTheBatch) {
    // Thirty seconds is far longer than the test waits before it cancels, so no write can finish
    // by itself first.
    start(slowExifTool(dir, "30"));
    app.CancelClean();  // nothing running: nothing happens
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) paths.push_back(CopyFixture("photo.jpg", dir, "in/p" + std::to_string(i) + ".jpg"));
    const auto ids = add(paths);
    ASSERT_TRUE(app.StartClean(request(ids)));
    // Gives the batch time to get its writes under way, so that Cancel meets running work and not
    // just files still waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    app.CancelClean();
    // Cancelling twice must do no more than cancelling once.
    app.CancelClean();
    const auto done = shell.waitFor("clean:done").back().items[0]["results"];
    // Files run side by side: the ones under way when Cancel came wrote
    // nothing, so every file is cancelled, and nothing is left in the folder.
    ASSERT_EQ(done.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(done[i]["success"], false);
        EXPECT_EQ(done[i]["error"], "cancelled") << i;
        EXPECT_EQ(done[i]["cancelled"], true) << i;
        EXPECT_EQ(app.GetFiles()[i]->CleanError, "cancelled") << i;
        EXPECT_TRUE(app.GetFiles()[i]->CleanCancelled) << i;
        EXPECT_EQ(app.GetFiles()[i]->CleanedPath, "") << "a cancelled row is not a cleaned one";
        EXPECT_FALSE(app.GetFiles()[i]->MetadataBefore.has_value());
    }
    // Either outcome will do: the output folder was never made, or it was made and left empty.
    EXPECT_FALSE(fs::exists(dir / "out") && !fs::is_empty(dir / "out"));

    // A later failure of another kind replaces the cancel on the rows.
    auto nothingToRemove = request(ids);
    // The custom profile with no category chosen fails for a reason of its own, which must replace
    // the error text and also clear the cancelled mark.
    nothingToRemove.Profile = "custom";
    ASSERT_TRUE(app.StartClean(nothingToRemove));
    shell.waitFor("clean:done", 2);
    for (const auto& file : app.GetFiles()) {
        EXPECT_EQ(file->CleanError, "no metadata categories selected to remove");
        EXPECT_FALSE(file->CleanCancelled);
    }
}

// What the batch removed that a killed run left is said at the end of its
// finish line, and in no event of its own.
TEST_F(CleanJob, NoticesEndTheFinishLine) {
    start();
    // Stands for the work folder of a killed run. It has to be there before the batch starts, and
    // it holds a photo to show that a folder with content is removed too.
    fs::create_directories(dir / "out/.nbw-k1LLed");
    WriteFile(dir / "out/.nbw-k1LLed/s.jpg", ReadFile(Fixture("photo.jpg")));
    const auto ids = add({CopyFixture("photo.jpg", dir, "in/a.jpg")});
    ASSERT_TRUE(app.StartClean(request(ids)));
    const json done = shell.waitFor("clean:done").back().items[0];
    EXPECT_EQ(done["text"], "Cleaned 1 of 1 file. Cleaned copies are in " + dir / "out" + ". Removed " +
                                dir / "out/.nbw-k1LLed" + ", left by a clean that was interrupted.");
    EXPECT_FALSE(fs::exists(dir / "out/.nbw-k1LLed"));
    for (const auto& event : shell.events()) EXPECT_NE(event.name, "clean:notice");

    // The next batch's line starts afresh.
    ASSERT_TRUE(app.StartClean(request(ids)));
    shell.waitFor("clean:done", 2);
    EXPECT_EQ(shell.named("clean:done").back().items[0]["text"],
              "Cleaned 1 of 1 file. Cleaned copies are in " + dir / "out" + ".");
}

// The reports a list of records makes, as text.
std::string reportsOf(const std::vector<model::FileEntryPtr>& files) {
    std::string text;
    const ByteSink sink = [&](std::string_view bytes) {
        text.append(bytes);
        return Status{};
    };
    // Both writers append to the same text, the CSV first and the JSON after it, so comparing two
    // such texts compares both reports at once.
    EXPECT_TRUE(report::WriteMetadataCsv(files, sink));
    EXPECT_TRUE(report::WritePrivacyReportJson(files, sink));
    return text;
}

TEST_F(CleanJob, CleanedRowsSayWhatWentAndTheReportsStayAsTheyWere) {
    start();
    const auto ids = add({CopyFixture("photo.jpg", dir, "in/a.jpg"), CopyFixture("entities.docx", dir, "in/b.docx")});
    // Taken before the clean to have the old count. This relies on the clean giving the row a new
    // record: if the old one were changed in place, it would hold the new count by the time it is
    // compared.
    const auto before = app.GetFiles();
    ASSERT_TRUE(app.StartClean(request(ids)));
    shell.waitFor("clean:done");
    const auto rows = nlohmann::json::parse(CallMethod(page, "GetFiles", "[]").value());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["metadataBefore"], before[0]->MetadataCount());
    ASSERT_TRUE(rows[0]["removed"].is_array());
    std::set<std::string> removed;
    for (const auto& e : rows[0]["removed"])
        removed.insert(e["group"].get<std::string>() + ":" + e["tag"].get<std::string>());
    EXPECT_TRUE(removed.contains("GPS:GPSLatitude")) << rows[0]["removed"].dump();
    // No entry may be both gone and still present: what the cleaned copy holds is checked against
    // the removed list.
    for (const auto& e : rows[0]["metadata"])
        EXPECT_FALSE(removed.contains(e["group"].get<std::string>() + ":" + e["tag"].get<std::string>()));
    EXPECT_FALSE(rows[1].contains("metadataBefore")) << "a file that was not cleaned has neither";
    EXPECT_FALSE(rows[1].contains("removed"));

    // Nothing of it reaches the reports.
    const auto files = app.SortedFiles();
    std::vector<model::FileEntryPtr> bare;
    for (const auto& f : files) {
        // Copied so that the two fields can be cleared without changing the records in the queue's
        // list.
        auto copy = std::make_shared<model::FileEntry>(*f);
        copy->MetadataBefore.reset();
        copy->Removed.reset();
        bare.push_back(copy);
    }
    // Without this the comparison below could pass for nothing, with no removed entries in either
    // list.
    ASSERT_TRUE(files[0]->Removed.has_value());
    EXPECT_EQ(reportsOf(files), reportsOf(bare));
}

// Driven without the page, as the command line drives it: typed events only.
TEST(CleanJobTyped, ObserverHearsEachFileThenTheEndInItsOwnTypes) {
    unsetenv("NIMBREL_EXIFTOOL_PATH");
    TempDir dir;
    std::mutex mu;
    std::condition_variable ended;
    std::vector<model::CleanProgress> progress;
    std::optional<FinishedBatch> done;
    std::vector<std::pair<int64_t, int64_t>> adds;
    // Declared after the variables its callbacks write to, and so destroyed before them: a
    // callback arriving while the app shuts down still finds them alive.
    App app;
    app.Startup({.AddProgress =
                     [&](int64_t d, int64_t t, const std::vector<model::FileEntryPtr>&) {
                         std::lock_guard lock(mu);
                         adds.emplace_back(d, t);
                     },
                 .CleanProgress =
                     [&](const model::CleanProgress& p) {
                         std::lock_guard lock(mu);
                         progress.push_back(p);
                     },
                 .CleanDone =
                     [&](const FinishedBatch& batch) {
                         std::lock_guard lock(mu);
                         done = batch;
                         ended.notify_all();
                     }},
                Context::Background());
    // The text file is listed although it cannot be cleaned, so the add counts two files and the
    // batch has one to fail.
    auto added = app.AddPaths({CopyFixture("photo.jpg", dir, "in/a.jpg"), Fixture("notes.txt")});
    ASSERT_TRUE(added.ok());
    const model::CleanRequest request = copiesRequest(dir, {"f1", "f2"});
    ASSERT_TRUE(app.StartClean(request));
    // Taken after StartClean and released while waiting, so the callbacks can get the mutex. The
    // condition is tested before the first wait, so an end that came earlier is not missed.
    std::unique_lock lock(mu);
    ASSERT_TRUE(ended.wait_for(lock, std::chrono::seconds(60), [&] { return done.has_value(); }));
    ASSERT_FALSE(adds.empty());
    EXPECT_EQ(adds.back(), (std::pair<int64_t, int64_t>{2, 2}));
    ASSERT_EQ(progress.size(), 2u);
    for (int64_t i = 0; i < 2; ++i) {
        EXPECT_EQ(progress[i].Index, i);
        EXPECT_EQ(progress[i].Total, 2);
        ASSERT_TRUE(progress[i].File);
        // Which file ends first is not fixed. What must hold is that the row and the result in one
        // event belong to the same file.
        EXPECT_EQ(progress[i].File->Id, progress[i].Result.FileId);
    }
    const auto& results = done->Results;
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].Success) << results[0].Error;
    EXPECT_EQ(results[0].OutputPath, dir / "out/a_clean.jpg");
    EXPECT_FALSE(results[1].Success) << "an unsupported file is not cleaned";
    // The totals agree with the list: of two files, a.jpg succeeded and notes.txt is the one
    // failure, named by its file name and not its path.
    EXPECT_EQ(done->Summary.Total, 2);
    EXPECT_EQ(done->Summary.Succeeded, 1);
    EXPECT_EQ(done->Summary.CopiesFolder, dir / "out");
    ASSERT_EQ(done->Summary.Failures.size(), 1u);
    EXPECT_EQ(done->Summary.Failures[0].Name, "notes.txt");
}

// The observer may call the service while it hears of a file, and finds that
// file's row already changed by its result.
TEST(CleanJobTyped, TheObserverFindsTheRowChangedWhenItHearsOfTheFile) {
    unsetenv("NIMBREL_EXIFTOOL_PATH");
    TempDir dir;
    std::mutex mu;
    std::condition_variable ended;
    bool done = false;
    std::map<std::string, std::pair<std::string, std::string>> rows;  // id: path and clean error, as heard
    std::map<std::string, std::string> errors;                        // id: the result's error
    App app;
    app.Startup({.CleanProgress =
                     [&](const model::CleanProgress& p) {
                         // Calls back into the service from the callback itself, which would hang
                         // if the batch held the queue's lock while reporting. The test's mutex is
                         // taken just for the writes to the maps.
                         for (const auto& file : app.GetFiles())
                             if (file->Id == p.Result.FileId) {
                                 std::lock_guard lock(mu);
                                 rows[file->Id] = {file->Path, file->CleanError};
                                 errors[file->Id] = p.Result.Error;
                             }
                     },
                 .CleanDone =
                     [&](const FinishedBatch&) {
                         std::lock_guard lock(mu);
                         done = true;
                         ended.notify_all();
                     }},
                Context::Background());
    ASSERT_TRUE(app.AddPaths({CopyFixture("photo.jpg", dir, "in/a.jpg"), Fixture("notes.txt")}).ok());
    const model::CleanRequest request = copiesRequest(dir, {"f1", "f2"});
    ASSERT_TRUE(app.StartClean(request));
    std::unique_lock lock(mu);
    ASSERT_TRUE(ended.wait_for(lock, std::chrono::seconds(60), [&] { return done; }));
    ASSERT_EQ(rows.size(), 2u);
    // The row already points at the copy and has no error, though the batch may still have been
    // running when it was read.
    EXPECT_EQ(rows["f1"], (std::pair<std::string, std::string>{dir / "out/a_clean.jpg", ""}));
    EXPECT_FALSE(errors["f2"].empty());
    // A failed file keeps its own path, and its row carries the same error text as the result.
    EXPECT_EQ(rows["f2"], (std::pair<std::string, std::string>{Fixture("notes.txt"), errors["f2"]}));
}

TEST(CleanJobTyped, AnEmptyObserverIsAllowed) {
    unsetenv("NIMBREL_EXIFTOOL_PATH");
    TempDir dir;
    App app;
    app.Startup({}, Context::Background());
    ASSERT_TRUE(app.AddPaths({CopyFixture("photo.jpg", dir, "in/a.jpg")}).ok());
    const model::CleanRequest request = copiesRequest(dir, {"f1"});
    ASSERT_TRUE(app.StartClean(request));
    // With no callback there is no end to wait for, so the test asks until a new batch is
    // accepted, which means the first is over. It gives up after 600 tries of 50 ms, about 30
    // seconds. The accepted request names no file and changes no row.
    for (int i = 0; i < 600 && !app.StartClean({}).ok(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(app.GetFiles()[0]->Path, dir / "out/a_clean.jpg");
}

TEST_F(CleanJob, OutputFolderDialogAndFileManager) {
    start();
    shell.folderAnswer = std::string();
    EXPECT_EQ(page.SelectOutputFolder("").value(), "");
    shell.folderAnswer = MakeError("no portal");
    // An error from the chooser comes back unchanged, unlike the empty choice above, which is an
    // ordinary value.
    EXPECT_EQ(page.SelectOutputFolder(dir.path().string()).message(), "no portal");
    // Only an existing folder named by absolute path is where the chooser starts.
    EXPECT_EQ(page.SelectOutputFolder("relative/dir").message(), "no portal");
    EXPECT_EQ(page.SelectOutputFolder((dir.path() / "missing").string()).message(), "no portal");
    // A starting folder is recorded after a "|". Four calls were made and just the second has one:
    // an unusable folder does not stop the dialog, it is left out.
    EXPECT_EQ(
        shell.dialogCalls,
        (std::vector<std::string>{"folder:Select output folder", "folder:Select output folder|" + dir.path().string(),
                                  "folder:Select output folder", "folder:Select output folder"}));

    // The space and the ampersand must reach the shell as they are, without quoting or escaping.
    const std::string folder = dir / "My Out & co";
    fs::create_directories(folder);
    ASSERT_TRUE(page.OpenOutputFolder(folder));
    // Only an existing folder named by absolute path reaches the file manager.
    WriteFile(dir / "plain.txt", "x");
    // The path must be absolute before it is looked up: "--help" and the web address fail on that,
    // while the missing folder and the plain file pass it and fail as "no such folder".
    const struct {
        std::string path;
        std::string message;
    } refused[] = {
        {"relative/out", R"(cannot open folder "relative/out": not an absolute path)"},
        {"--help", R"(cannot open folder "--help": not an absolute path)"},
        {"https://example.com/", R"(cannot open folder "https://example.com/": not an absolute path)"},
        {"", R"(cannot open folder "": not an absolute path)"},
        {dir / "missing", "cannot open folder \"" + (dir / "missing") + "\": no such folder"},
        {dir / "plain.txt", "cannot open folder \"" + (dir / "plain.txt") + "\": no such folder"},
    };
    for (const auto& r : refused) EXPECT_EQ(page.OpenOutputFolder(r.path).message(), r.message);
    // One entry, from the accepted call: none of the refused paths got as far as the shell.
    EXPECT_EQ(shell.shownFolders, std::vector<std::string>{folder});

    // The file manager's failure is the method's, with its reason, for the page's status line.
    shell.showFolderAnswer =
        MakeError("Failed to find default application for content type \u2018inode/directory\u2019");
    EXPECT_EQ(page.OpenOutputFolder(folder).message(),
              "cannot open folder \"" + folder +
                  "\": Failed to find default application for content type \u2018inode/directory\u2019");
    // The same failure through the method table, as the page calls it: the message arrives with
    // the folder and the reason intact.
    auto answer = CallMethod(page, "OpenOutputFolder", json::array({folder}).dump());
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.message(),
              "cannot open folder \"" + folder +
                  "\": Failed to find default application for content type \u2018inode/directory\u2019");
}

}  // namespace
}  // namespace nimbrel::app
