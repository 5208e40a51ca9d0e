/*
 * Runs the cleaner into failures and checks the error text, the result's other fields and what is
 * left on disk. Most tests put a shell script in ExifTool's place that records its calls, fails at
 * a chosen moment or hands over to the real tool, then clean fixture copies in a fresh temporary
 * folder. A marker file named "calls" shows whether the tool was started, and folder listings show
 * backups or temporaries left behind. The two tests that cancel during a write share a helper in
 * which the script and a second thread meet through a file named "started".
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "clean_helpers.hpp"
#include "support/limits.hpp"

namespace nimbrel::cleaner {
namespace {

using detail::PathExists;
using namespace nimbrel::cleaner::testing;
namespace fs = std::filesystem;

// The failing system call, its path and the system's reason follow this text, so the test that
// uses it compares just the beginning of the error.
const std::string kBackupPrefix = "could not create backup, aborting before touching the original: ";

// Quoted so it can be spliced into script text. The wrapper scripts end in exec with "$@", which
// passes the arguments on unchanged and makes the real tool's exit code the script's own.
std::string real() { return ShellQuote(ExifToolPath()); }

// A fake ExifTool that notes every call and then fails.
std::string recordingFake(const TempDir& dir) {
    // The calls file does not exist until the first run and is appended to after that, so one
    // check for its absence at the end of a test covers all the cleans before it.
    return WriteScript(dir / "fake-exiftool", "echo \"$*\" >> " + ShellQuote(dir / "calls") + "; exit 9");
}

// Polls every 10 ms for up to 3000 rounds, so it gives up after about 30 seconds. The last check
// also catches a file that appeared during the final sleep. It reports a timeout through its
// return value, so the caller has to test that.
bool waitForFile(const std::string& path) {
    for (int i = 0; i < 3000 && !PathExists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return PathExists(path);
}

// What the failed results here have in common: no path, no count after cleaning and no findings.
// BeforeCount is left to the callers because it differs: 0 for a file that was cancelled before
// its turn, the entry's own count for one that failed on the way.
void expectBare(const CleanFileResult& r) {
    EXPECT_FALSE(r.Success);
    // Comparing two booleans catches both mistakes: a cancelled flag with another error, and the
    // cancelled text without the flag.
    EXPECT_EQ(r.Cancelled, r.Error == "cancelled") << "only a cancelled file says so: " << r.Error;
    EXPECT_EQ(r.OutputPath, "");
    EXPECT_EQ(r.BackupPath, "");
    EXPECT_EQ(r.AfterCount, 0);
    EXPECT_FALSE(r.Remaining.has_value());
    EXPECT_FALSE(r.Inspection);
}

TEST(CleanOne, UnsupportedFormatsNeverReachExifTool) {
    TempDir dir;
    WriteFile(dir / "README", "no extension");
    struct Case {
        std::string fixture, name, ext;
        int64_t before;
    } cases[] = {
        {"notes.txt", "notes.txt", ".txt", 0},
        {"notes.txt", "README", "", 0},
    };
    const auto engine = engineWith(recordingFake(dir));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry = queued(CopyFixture(c.fixture, dir, c.name));
        // Stops the test if the entry does not have the extension the case is about, as the error
        // text below is built from it.
        ASSERT_EQ(entry->Ext, c.ext);
        const auto result = cleanSingle(engine, copyRequest(dir / "out"), entry);
        // For README the extension is empty, so the expected text has two spaces between "inspect"
        // and "files".
        EXPECT_EQ(result.Error, "Nimbrel can inspect " + c.ext +
                                    " files but ExifTool cannot write/remove metadata from this format; only "
                                    "read-only inspection is supported for it");
        EXPECT_EQ(result.BeforeCount, c.before);
        EXPECT_EQ(result.FileId, "f1");
        expectBare(result);
        // In place too, and no backup is made.
        EXPECT_EQ(cleanSingle(engine, inPlaceRequest(), entry).Error, result.Error);
    }
    // Two cases, each as a copy and in place: four cleans, and none of them started the tool.
    EXPECT_FALSE(PathExists(dir / "calls"));
    EXPECT_TRUE(namesIn(dir / "out").empty());
}

// A request that selects nothing is turned down with the same error for both files before ExifTool
// is started, yet the results still report how much metadata each file had.
TEST(CleanOne, NoRemovalArgumentsComesFirst) {
    TempDir dir;
    const auto engine = engineWith(recordingFake(dir));
    const auto docx = queued(CopyFixture("doc.docx", dir, "doc.docx"));
    const auto jpg = queued(CopyFixture("photo.jpg", dir, "photo.jpg"));
    auto custom = copyRequest(dir / "out", "custom");
    custom.CustomCategories = std::vector<std::string>{};
    // Profile names are matched with their case: "Privacy" selects nothing and does not fall back
    // to "privacy".
    auto wrongCase = inPlaceRequest("Privacy");
    for (const auto& request : {custom, wrongCase, copyRequest(dir / "out", "")}) {
        const auto results = engine.CleanBatch(Context::Background(), request, {docx, jpg}, nullptr);
        ASSERT_EQ(results.size(), 2u);
        for (const auto& r : results) {
            EXPECT_EQ(r.Error, "no metadata categories selected to remove");
            expectBare(r);
        }
        EXPECT_EQ(results[0].BeforeCount, 15);
        EXPECT_EQ(results[1].BeforeCount, jpg->MetadataCount());
    }
    EXPECT_FALSE(PathExists(dir / "calls"));
    // The list also shows that the in-place request made no backup, and that the output folder of
    // the copy requests exists although nothing was written to it.
    EXPECT_EQ(namesIn(dir.path().string()),
              (std::vector<std::string>{"doc.docx", "fake-exiftool", "out", "photo.jpg"}));
}

TEST(CleanToCopy, ExifToolFailureLeavesNothing) {
    struct Case {
        std::string name, fixture, onWrite, error;
    } cases[] = {
        {"no output", "photo.jpg", "exit 1", "ExifTool could not process the file (it exited with code 1)."},
        {"partial output", "photo.jpg", "printf partial > \"$out\"; echo ' Error: boom ' >&2; exit 1",
         "ExifTool could not process the file (ExifTool: boom)."},
        // ExifTool's warnings about the tags a JPEG cannot hold are left out.
        {"real ExifTool on a cut-off JPEG", "truncated.jpg", "",
         "The file is damaged (ExifTool: Corrupted JPEG image)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The case's command runs only when the call names an output file, so reads still reach
        // the real tool. An empty command becomes ":", because a shell does not accept an empty
        // then-branch. A command that exits ends the script before the exec; otherwise the real
        // tool does the write.
        const auto fake = WriteScript(dir / "fake-exiftool", findArguments() + "if [ -n \"$out\" ]; then " +
                                                                 (c.onWrite.empty() ? ":" : c.onWrite) + "; fi\nexec " +
                                                                 real() + " \"$@\"");
        const auto source = CopyFixture(c.fixture, dir, c.fixture);
        const auto entry = queued(source);
        const auto result = cleanSingle(engineWith(fake), copyRequest(dir / "out"), entry);
        std::string want = c.error;
        if (const auto at = want.find("DIR"); at != std::string::npos) want.replace(at, 3, dir.path().string());
        EXPECT_EQ(result.Error, want);
        EXPECT_EQ(result.BeforeCount, entry->MetadataCount());
        expectBare(result);
        EXPECT_TRUE(namesIn(dir / "out").empty()) << "neither output nor temporary remains";
        EXPECT_EQ(ReadFile(source), ReadFile(Fixture(c.fixture)));
    }
}

// A file ExifTool cannot read is never cleaned: the reason it could not be
// read is the clean's, and ExifTool is not run. Written all the same, ExifTool
// would say in its own words that the file is damaged.
TEST(CleanOne, AFileThatCouldNotBeReadIsRefusedInPlainWords) {
    TempDir dir;
    const auto source = CopyFixture("corrupt.jpg", dir, "in/corrupt.jpg");
    const auto entry = queued(source);
    // The rest of the test depends on this status: the refusal is expected because the entry was
    // queued as unreadable.
    ASSERT_EQ(entry->Status, model::file_status::kError);
    EXPECT_EQ(entry->Error, "The file is damaged or is not the type its name says (ExifTool: File format error).");
    const auto engine = engineWith(recordingFake(dir));
    for (const auto& request : {copyRequest(dir / "out"), inPlaceRequest()}) {
        SCOPED_TRACE(request.ReplaceOriginal ? "in place" : "copy");
        const auto result = cleanSingle(engine, request, entry);
        EXPECT_EQ(result.Error, entry->Error);
        expectBare(result);
    }
    // Entries are shared as pointers to const, so a variant is made by changing a copy. With the
    // text cleared but the error status kept, the file is still refused, now with a general
    // sentence: the status decides, not the text.
    FileEntry unread = *entry;
    unread.Error.clear();
    EXPECT_EQ(cleanSingle(engine, inPlaceRequest(), std::make_shared<const FileEntry>(unread)).Error,
              "The file could not be read, so it was not cleaned.");
    EXPECT_FALSE(PathExists(dir / "calls"));
    EXPECT_EQ(namesIn(dir / "in"), std::vector<std::string>{"corrupt.jpg"});

    // The same file passed off as read: the real ExifTool refuses to write it.
    FileEntry passedOff = *entry;
    // These three changes together take the entry past the refusal above, so that the write is
    // really tried.
    passedOff.Status = model::file_status::kClean;
    passedOff.Error.clear();
    passedOff.Writable = true;
    for (const auto& request : {copyRequest(dir / "out"), inPlaceRequest()}) {
        SCOPED_TRACE(request.ReplaceOriginal ? "written in place" : "written to a copy");
        const auto result = cleanSingle(realEngine(), request, std::make_shared<const FileEntry>(passedOff));
        EXPECT_EQ(result.Error, std::string("The file is damaged (ExifTool: Not a valid JPG).") +
                                    (request.ReplaceOriginal ? " The file was left unchanged." : ""));
        expectBare(result);
        EXPECT_EQ(ReadFile(source), ReadFile(Fixture("corrupt.jpg")));
    }
}

TEST(CleanToCopy, LeftoversAtOldTemporaryNamesAreLeftAlone) {
    TempDir dir;
    const auto entry = queued(CopyFixture("photo.webp", dir, "photo.webp"));
    fs::create_directories(dir / "out");
    // What a crash of an older version left; temporaries now get fresh names.
    WriteFile(dir / "out/photo_clean.webp.nbwrite.tmp", "left by a crash");
    const auto result = cleanSingle(realEngine(), copyRequest(dir / "out"), entry);
    EXPECT_TRUE(result.Success) << result.Error;
    // The leftover's name merely begins with the clean name and does not count as taking it, so
    // the copy gets no number.
    EXPECT_EQ(result.OutputPath, dir / "out/photo_clean.webp");
    EXPECT_EQ(namesIn(dir / "out"), (std::vector<std::string>{"photo_clean.webp", "photo_clean.webp.nbwrite.tmp"}));
    EXPECT_EQ(ReadFile(dir / "out/photo_clean.webp.nbwrite.tmp"), "left by a crash");
}

TEST(CleanToCopy, NameTakenMeanwhileGivesTheNextNumber) {
    TempDir dir;
    // The write succeeds, but meanwhile a non-empty folder takes the chosen name.
    const auto fake = WriteScript(dir / "fake-exiftool", findArguments() + "if [ -n \"$out\" ]; then mkdir -p " +
                                                             ShellQuote(dir / "out/photo_clean.jpg/blocker") +
                                                             "; fi\nexec " + real() + " \"$@\"");
    // The folder appears during the write, after which the script runs the real tool. The
    // collision therefore shows up when the finished copy is to get its name, not earlier.
    const auto entry = queued(CopyFixture("photo.jpg", dir, "photo.jpg"));
    const auto result = cleanSingle(engineWith(fake), copyRequest(dir / "out"), entry);
    EXPECT_TRUE(result.Success) << result.Error;
    // Numbering starts at 2 and goes before the extension. The listing below shows that the folder
    // in the way is neither replaced nor written into.
    EXPECT_EQ(result.OutputPath, dir / "out/photo_clean (2).jpg");
    EXPECT_TRUE(keysIn(result.OutputPath, privacySix).empty());
    EXPECT_EQ(namesIn(dir / "out"), (std::vector<std::string>{"photo_clean (2).jpg", "photo_clean.jpg"}));
    EXPECT_EQ(namesIn(dir / "out/photo_clean.jpg"), std::vector<std::string>{"blocker"});
}

TEST(CleanToCopy, FinalNameFailureDeletesTheTemporary) {
    TempDir dir;
    // 246 + ".jpg": the source and the temporaries fit, "_clean" does not.
    const std::string stem(246, 's');
    // The source name has 246 + 4 = 250 bytes. With "_clean" it has 256, one more than the 255
    // that Linux file systems usually allow, so the tool's write succeeds and the rename at the
    // end fails.
    const auto entry = queued(CopyFixture("photo.jpg", dir, stem + ".jpg"));
    const auto result = cleanSingle(realEngine(), copyRequest(dir / "out"), entry);
    EXPECT_EQ(result.Error, "cleaned file could not be finalized: rename " + dir / ("out/" + stem + "_clean.jpg") +
                                ": " + std::strerror(ENAMETOOLONG));
    expectBare(result);
    EXPECT_TRUE(namesIn(dir / "out").empty());
}

TEST(CleanToCopy, FailedVerificationLeavesNoCopy) {
    TempDir dir;
    // The write seems to succeed, as the script copies the source and exits with 0, but a call
    // without an output file fails. So the copy is there and cannot be read back to check it.
    const auto fake =
        WriteScript(dir / "fake-exiftool", findArguments() + R"(if [ -n "$out" ]; then cp "$src" "$out"; exit 0; fi
echo 'Error: unreadable' >&2; exit 2)");
    const auto entry = queued(CopyFixture("photo.jpg", dir, "photo.jpg"));
    const auto result = cleanSingle(engineWith(fake), copyRequest(dir / "out"), entry);
    EXPECT_EQ(
        result.Error,
        kVerifyPrefix + "ExifTool could not process the file (ExifTool: unreadable). The file was left unchanged.");
    // Reads through this script fail, so the count has to come from the queued entry and not from
    // a new read.
    EXPECT_EQ(result.BeforeCount, entry->MetadataCount());
    expectBare(result);
    EXPECT_TRUE(namesIn(dir / "out").empty()) << "an unverified copy never takes the clean name";
}

// A folder whose path leaves room for "X.jpg" but not for the backup's
// temporary: opening that fails even for root.
std::string nearPathMax(const TempDir& dir) {
    // Length of the relative part that makes the whole path 4080 characters. With a temporary
    // folder of 20 characters that is 4080 - 21 = 4059. With "/X.jpg" the path has 4086, still
    // under Linux's limit of 4096. The subtraction is unsigned, so the temporary folder's path
    // must be shorter than 4080.
    const size_t want = 4080 - (dir.path().string().size() + 1);
    std::string rel;
    for (size_t run = 0; rel.size() < want; ++run) {
        // Starts a new folder name after 200 characters, well below the limit for a single name. A
        // slash is added only if at least one more character fits after it, so the path never ends
        // in a slash; with one character left, the last name gets 201.
        if (run == 200 && want - rel.size() >= 2) {
            rel += '/';
            run = 0;
        }
        rel += 'd';
    }
    return rel;
}

TEST(CleanInPlace, BackupFailureLeavesTheOriginalUntouched) {
    struct Case {
        std::string name, folder;
        // Runs after the file was queued, so the entry is that of a readable file and the trouble
        // starts afterwards.
        std::function<void(const std::string&)> setUp;
        bool limitWrites;
        std::string errorPart;
    } cases[] = {
        {"write limit", "", [](const std::string&) {}, true, "write DIR/.nbb-"},
        {"source gone", "", [](const std::string& path) { fs::remove(path); }, false, "open DIR/X.jpg: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string folder = c.folder.empty() ? dir.path().string() : dir / nearPathMax(dir);
        // Unlike the recording fake, this one goes on to the real tool. If the write came before
        // the backup, the file would really be cleaned and the checks below would notice.
        const auto fake = WriteScript(dir / "fake-exiftool",
                                      "echo \"$*\" >> " + ShellQuote(dir / "calls") + "; exec " + real() + " \"$@\"");
        fs::create_directories(folder);
        const auto path = folder + "/X.jpg";
        fs::copy_file(Fixture("photo.jpg"), path);
        const auto entry = queued(path);
        c.setUp(path);
        // Taken after setUp, so in the "source gone" case the expected listing is already without
        // X.jpg.
        const auto before = namesIn(folder);
        CleanFileResult result;
        if (c.limitWrites) {
            // The limit lasts as long as this object, so it covers the clean and not the checks
            // after it. The fixture has to be larger than the limit, or the backup would succeed.
            const FileSizeLimit limit(1000);
            result = cleanSingle(engineWith(fake), inPlaceRequest(), entry);
        } else {
            result = cleanSingle(engineWith(fake), inPlaceRequest(), entry);
        }
        std::string part = c.errorPart;
        // The expected text must contain "DIR": without it find returns npos and replace throws.
        part.replace(part.find("DIR"), 3, folder);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. The rest of the temporary's name and the system's reason are left open.
        EXPECT_EQ(result.Error.rfind(kBackupPrefix + part, 0), 0u) << result.Error;
        EXPECT_EQ(result.BeforeCount, entry->MetadataCount());
        expectBare(result);
        EXPECT_EQ(namesIn(folder), before) << "no backup and no temporary";
        EXPECT_FALSE(PathExists(dir / "calls")) << "ExifTool never ran";
        if (PathExists(path)) {
            EXPECT_EQ(ReadFile(path), ReadFile(Fixture("photo.jpg")));
        }
    }
}

// Fails every in-place write; reads go to the real ExifTool, or fail too.
std::string inPlaceFailingFake(const TempDir& dir, bool readsFail) {
    // The spaces around "$*" let -o match as a separate word even when it is the first or last
    // argument. A call with -o counts as a write and fails before it has written anything.
    return WriteScript(dir / "fake-exiftool", std::string(R"(case " $* " in *" -o "*)
  echo 'Error: disk on fire' >&2; exit 1;;
esac
)") + (readsFail ? "echo 'Error: cannot read' >&2; exit 2" : "exec " + real() + " \"$@\""));
}

// ExifTool writes into Nimbrel's own folder, never over the file: a failed
// write leaves the file as it was, and its backup goes.
TEST(CleanInPlace, WriteFailureLeavesTheFileAndNoBackup) {
    // Both rounds expect the same error, count and folder contents, so the outcome of a failed
    // write must not depend on a read that works afterwards.
    for (const bool readsFail : {false, true}) {
        SCOPED_TRACE(readsFail ? "reads fail too" : "reads work");
        TempDir dir;
        const auto path = CopyFixture("photo.jpg", dir, "X.jpg");
        const auto entry = queued(path);
        const auto result = cleanSingle(engineWith(inPlaceFailingFake(dir, readsFail)), inPlaceRequest(), entry);
        EXPECT_EQ(result.Error,
                  "ExifTool could not process the file (ExifTool: disk on fire). The file was left unchanged.");
        EXPECT_EQ(result.BeforeCount, entry->MetadataCount());
        expectBare(result);
        EXPECT_EQ(ReadFile(path), ReadFile(Fixture("photo.jpg")));
        EXPECT_EQ(namesIn(dir.path().string()), (std::vector<std::string>{"X.jpg", "fake-exiftool"}));
    }
}

// Nothing is reached by the folder's path after it was opened: a folder
// whose path is near the system's limit cleans like any other.
TEST(CleanInPlace, AFolderNearThePathLimit) {
    TempDir dir;
    const std::string folder = dir / nearPathMax(dir);
    fs::create_directories(folder);
    const auto path = folder + "/X.jpg";
    fs::copy_file(Fixture("photo.jpg"), path);
    const auto result = cleanSingle(realEngine(), inPlaceRequest(), queued(path));
    EXPECT_TRUE(result.Success) << result.Error;
    // With "/X.bak.jpg" the path has 4090 characters, so the test can still open the backup by its
    // full path.
    EXPECT_EQ(ReadFile(folder + "/X.bak.jpg"), ReadFile(Fixture("photo.jpg")));
    EXPECT_TRUE(keysIn(path, privacySix).empty());
}

// What one progress callback received. The result is held by value, so it can be compared with the
// returned results once the batch is over.
struct Call {
    int64_t index, total;
    CleanFileResult result;
};

// Five files; the third write hangs until the batch is cancelled.
std::vector<Call> cancelDuringThirdWrite(const TempDir& dir, const CleanRequest& request,
                                         const std::string& writeTest) {
    // Calls that pass writeTest are counted in a file, since each call is a new process. The third
    // writes a partial output first and makes "started" after it, so the cancel arrives with a
    // half-written file on disk. The exec puts sleep in the shell's place, so killing the process
    // leaves no child behind. This needs the files written in order, one write each; otherwise the
    // third write is not the third file's.
    const auto fake = WriteScript(dir / "fake-exiftool", findArguments() + "if " + writeTest + R"(; then
  n=$(cat )" + ShellQuote(dir / "count") + R"( 2>/dev/null || echo 0); n=$((n+1)); echo $n > )" +
                                                             ShellQuote(dir / "count") + R"(
  if [ $n -eq 3 ]; then [ -n "$out" ] && printf partial > "$out"; : > )" +
                                                             ShellQuote(dir / "started") + R"(; exec sleep 60; fi
fi
exec )" + real() + " \"$@\"");
    std::vector<FileEntryPtr> entries;
    for (int i = 1; i <= 5; ++i) {
        const auto name = "p" + std::to_string(i) + ".jpg";
        entries.push_back(queued(CopyFixture("photo.jpg", dir, "in/" + name), "f" + std::to_string(i)));
    }
    auto [ctx, cancel] = Context::WithCancel(Context::Background());
    // cancel is a structured binding, which a C++17 lambda cannot capture by name, so the
    // init-capture gives the thread its own copy.
    std::thread canceller([&, cancel = cancel] {
        // An EXPECT rather than an ASSERT, so that the batch is cancelled even if the marker never
        // appeared.
        EXPECT_TRUE(waitForFile(dir / "started"));
        cancel();
    });
    std::vector<Call> calls;
    const auto results =
        engineWith(fake).CleanBatch(ctx, request, entries, [&](int64_t i, int64_t total, const CleanFileResult& r) {
            // The vector has no lock, so this relies on the callbacks coming one at a time.
            calls.push_back({i, total, r});
        });
    // Has to come before any return, because destroying a thread that is still joinable ends the
    // program.
    canceller.join();
    // ASSERT cannot be used in a function that returns a value. The loops below are therefore
    // bounded by the real sizes, and the callers assert the five calls before they index them.
    EXPECT_EQ(results.size(), 5u);
    EXPECT_EQ(calls.size(), 5u);
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].index, static_cast<int64_t>(i));
        EXPECT_EQ(calls[i].total, 5);
        EXPECT_EQ(calls[i].result.FileId, "f" + std::to_string(i + 1));
        if (i < results.size()) {
            EXPECT_EQ(calls[i].result.Error, results[i].Error);
        }
    }
    // Files four and five had not begun when the cancel came, so their BeforeCount is 0, while the
    // callers expect more than 0 for the third.
    for (size_t i = 3; i < calls.size(); ++i) {
        const auto& r = calls[i].result;
        EXPECT_EQ(r.Error, "cancelled");
        EXPECT_EQ(r.BeforeCount, 0);
        expectBare(r);
    }
    return calls;
}

TEST(CleanBatch, CancelDuringTheThirdOfFiveCopies) {
    TempDir dir;
    const auto calls = cancelDuringThirdWrite(dir, copyRequest(dir / "out"), "[ -n \"$out\" ]");
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_TRUE(calls[0].result.Success) << calls[0].result.Error;
    EXPECT_TRUE(calls[1].result.Success) << calls[1].result.Error;
    const auto& third = calls[2].result;
    EXPECT_EQ(third.Error, "cancelled") << "the killed run wrote nothing: the file was cancelled";
    EXPECT_GT(third.BeforeCount, 0);
    expectBare(third);
    // The third file's partial output is gone, and the two copies finished before the cancel stay.
    EXPECT_EQ(namesIn(dir / "out"), (std::vector<std::string>{"p1_clean.jpg", "p2_clean.jpg"}));
}

TEST(CleanBatch, CancelDuringAnInPlaceWriteLeavesTheFileAsItWas) {
    TempDir dir;
    // An in-place write also names an output file, so the same shell test recognises it.
    const auto calls = cancelDuringThirdWrite(dir, inPlaceRequest(), "[ -n \"$out\" ]");
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_TRUE(calls[1].result.Success) << calls[1].result.Error;
    const auto& third = calls[2].result;
    EXPECT_EQ(third.Error, "cancelled") << "the killed run never reached the file";
    EXPECT_GT(third.BeforeCount, 0);
    expectBare(third);
    EXPECT_EQ(ReadFile(dir / "in/p3.jpg"), ReadFile(Fixture("photo.jpg")));
    EXPECT_FALSE(PathExists(dir / "in/p3.bak.jpg")) << "a backup equal to the file is not left beside it";
    EXPECT_TRUE(temporariesIn(dir / "in").empty());
    EXPECT_FALSE(PathExists(dir / "in/p4.bak.jpg"));
}

TEST(CleanBatch, CancelledBeforeStartRunsNothing) {
    TempDir dir;
    const auto engine = engineWith(recordingFake(dir));
    const auto entry = queued(CopyFixture("photo.jpg", dir, "a.jpg"), "f4");
    auto [ctx, cancel] = Context::WithCancel(Context::Background());
    cancel();
    // The same entry twice still gives two results: they are counted by position, not by file id.
    const auto results = engine.CleanBatch(ctx, copyRequest(dir / "out"), {entry, entry}, nullptr);
    ASSERT_EQ(results.size(), 2u);
    for (const auto& r : results) {
        EXPECT_EQ(r.FileId, "f4");
        EXPECT_EQ(r.Error, "cancelled");
        EXPECT_EQ(r.BeforeCount, 0);
        expectBare(r);
    }
    EXPECT_FALSE(PathExists(dir / "calls"));
    // The output folder is made even though no file was begun.
    EXPECT_TRUE(fs::is_directory(dir / "out"));
}

TEST(CleanToCopy, NoOutputFolderNoWrite) {
    TempDir dir;
    // A plain file as the parent makes creating the folder fail for root too, which missing
    // permissions would not.
    WriteFile(dir / "blocker", "a file where the output folder must go");
    const auto engine = engineWith(recordingFake(dir));
    const auto entry = queued(CopyFixture("photo.jpg", dir, "photo.jpg"));
    const auto result = cleanSingle(engine, copyRequest(dir / "blocker/out"), entry);
    // The element that could not be made, with the system's own reason.
    EXPECT_EQ(result.Error,
              "could not open the output folder: mkdir " + dir / "blocker" + ": " + std::strerror(ENOTDIR));
    expectBare(result);
    // The failure to make the folder ends the clean before the tool is started, and the listing
    // below shows that the blocking file is still there.
    EXPECT_FALSE(PathExists(dir / "calls"));
    EXPECT_EQ(namesIn(dir.path().string()), (std::vector<std::string>{"blocker", "fake-exiftool", "photo.jpg"}));
}

}  // namespace
}  // namespace nimbrel::cleaner
