// A cancel stops a batch at whatever step each file is in: the file under way
// and those not started report "cancelled", and a copy that was not finished
// is gone; a file cleaned in place is either as it was, beside its backup, or,
// once written over, finished and checked.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/paths.hpp"
#include "clean_helpers.hpp"

namespace nimbrel::cleaner {
namespace {

using detail::PathExists;
using namespace nimbrel::cleaner::testing;

// The first write hands back the source unchanged, so that a leftover pass
// must follow; later writes and every read go to the real ExifTool.
std::string firstWriteCopies(const TempDir& dir) {
    const std::string mark = ShellQuote(dir / "copied");
    return WriteScript(dir / "fake-exiftool", findArguments() + "if [ -n \"$out\" ] && [ ! -e " + mark +
                                                  " ]; then : > " + mark + "; cp \"$src\" \"$out\"; exit 0; fi\nexec " +
                                                  ShellQuote(ExifToolPath()) + " \"$@\"");
}

struct Case {
    std::string name;
    std::string fixture;
    Stage stage;
    bool leftoverPass;  // through firstWriteCopies
};

struct Cancelled {
    std::vector<CleanFileResult> results;
    int reached = 0;
};

// Cleans in/X and in/later.jpg, one at a time, cancelling the batch when X
// first reaches the case's step.
Cancelled cleanCancelledAt(const TempDir& dir, const Case& c, const CleanRequest& request, FileEntryPtr& entry) {
    entry = queued(CopyFixture(c.fixture, dir, "in/X" + LowerExtension(c.fixture)));
    const auto later = queued(CopyFixture("photo.jpg", dir, "in/later.jpg"), "f2");
    Engine engine = c.leftoverPass ? engineWith(firstWriteCopies(dir)) : realEngine();
    auto [ctx, cancel] = Context::WithCancel(Context::Background());
    Cancelled out;
    engine.AtStage = [&, cancel = cancel](Stage stage, const std::string&) {
        if (stage == c.stage && out.reached++ == 0) cancel();
    };
    out.results = engine.CleanBatch(ctx, request, {entry, later}, nullptr);
    return out;
}

TEST(CleanCancel, ACopyCutShortAtAnyStepIsDeleted) {
    const Case cases[] = {
        {"ExifTool's write", "photo.jpg", Stage::Write, false},
        {"the PDF rewrite", "doc.pdf", Stage::PdfRewrite, false},
        {"the remux without the timed track", "track.mp4", Stage::Remux, false},
        {"the verification read", "photo.jpg", Stage::Verify, false},
        {"a leftover pass", "photo.jpg", Stage::LeftoverPass, true},
        {"the move into the output folder", "photo.jpg", Stage::Move, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        FileEntryPtr entry;
        const auto run = cleanCancelledAt(dir, c, copyRequest(dir / "out"), entry);
        EXPECT_EQ(run.reached, 1) << "the step was reached, and only once: nothing ran after the cancel";
        ASSERT_EQ(run.results.size(), 2u);
        const auto& under = run.results[0];
        EXPECT_EQ(under.Error, "cancelled");
        EXPECT_TRUE(under.Cancelled);
        EXPECT_FALSE(under.Success);
        EXPECT_EQ(under.OutputPath, "");
        EXPECT_EQ(under.BackupPath, "");
        EXPECT_FALSE(under.Inspection);
        EXPECT_EQ(under.BeforeCount, entry->MetadataCount());
        EXPECT_EQ(run.results[1].Error, "cancelled") << "the file not started";
        EXPECT_TRUE(run.results[1].Cancelled);
        EXPECT_EQ(run.results[1].BeforeCount, 0);
        EXPECT_TRUE(namesIn(dir / "out").empty()) << "neither the copy nor a temporary is left";
        EXPECT_EQ(ReadFile(entry->Path), ReadFile(Fixture(c.fixture)));
    }
}

// Everything up to the moment the file is replaced happens in Nimbrel's own
// folder: a cancel at any of those steps leaves the file as it was, and the
// backup, equal to it, goes.
TEST(CleanCancel, InPlaceTheFileIsAsItWasUntilItIsReplaced) {
    const Case cases[] = {
        {"ExifTool's write", "photo.jpg", Stage::Write, false},
        {"the PDF rewrite", "doc.pdf", Stage::PdfRewrite, false},
        {"the remux without the timed track", "track.mp4", Stage::Remux, false},
        {"the verification read", "photo.jpg", Stage::Verify, false},
        {"a leftover pass", "photo.jpg", Stage::LeftoverPass, true},
        {"just before the file is replaced", "photo.jpg", Stage::Replace, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        FileEntryPtr entry;
        const auto run = cleanCancelledAt(dir, c, inPlaceRequest(), entry);
        EXPECT_EQ(run.reached, 1);
        ASSERT_EQ(run.results.size(), 2u);
        const auto& under = run.results[0];
        EXPECT_EQ(under.Error, "cancelled");
        EXPECT_TRUE(under.Cancelled);
        EXPECT_EQ(under.OutputPath, "");
        EXPECT_EQ(under.BackupPath, "");
        EXPECT_FALSE(under.Inspection);
        EXPECT_EQ(ReadFile(entry->Path), ReadFile(Fixture(c.fixture)));
        EXPECT_EQ(run.results[1].Error, "cancelled");
        EXPECT_TRUE(run.results[1].Cancelled);
        EXPECT_EQ(namesIn(dir / "in"), (std::vector<std::string>{BaseName(entry->Path), "later.jpg"}))
            << "no backup and no temporary";
    }
}

bool waitForFile(const std::string& path) {
    for (int i = 0; i < 3000 && !PathExists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return PathExists(path);
}

TEST(CleanCancel, AHangingCheckOfACopyIsCutShortAndTheCopyGoes) {
    TempDir dir;
    // Reads of the cleaned file (in the workspace, "c.jpg") hang; everything
    // else goes to the real ExifTool.
    const auto fake =
        WriteScript(dir / "fake-exiftool", findArguments() + "if [ -z \"$out\" ]; then case \"$src\" in */c.jpg) : > " +
                                               ShellQuote(dir / "started") + "; exec sleep 60;; esac; fi\n" + "exec " +
                                               ShellQuote(ExifToolPath()) + " \"$@\"");
    const auto entry = queued(CopyFixture("photo.jpg", dir, "in/a.jpg"));
    auto [ctx, cancel] = Context::WithCancel(Context::Background());
    std::thread canceller([&, cancel = cancel] {
        EXPECT_TRUE(waitForFile(dir / "started"));
        cancel();
    });
    const auto results = engineWith(fake).CleanBatch(ctx, copyRequest(dir / "out"), {entry}, nullptr);
    canceller.join();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].Error, "cancelled");
    EXPECT_TRUE(results[0].Cancelled);
    EXPECT_EQ(results[0].OutputPath, "");
    EXPECT_FALSE(results[0].Inspection);
    EXPECT_TRUE(namesIn(dir / "out").empty());
}

}  // namespace
}  // namespace nimbrel::cleaner
