/*
 * Checks what a clean removes, keeps and reports for ordinary files, using the real ExifTool:
 * copies first, then in-place cleans, then whole batches. A typical test puts a fixture in a
 * temporary folder, inspects it into a queue record, cleans it, and reads the result again with
 * ExifTool, so that the engine's own report is held against a separate reading. Original bytes are
 * read before the clean, because an in-place clean overwrites them. One table of formats drives
 * the three tests that go through each format.
 */
#include <gtest/gtest.h>

#include "clean_helpers.hpp"

namespace nimbrel::cleaner {
namespace {

using namespace nimbrel::cleaner::testing;
using Keys = std::set<std::string>;

// One row per fixture. The key sets name what is expected to stay, written as Group:Tag, so an
// empty set means that nothing of that kind may be left.
struct FormatCase {
    std::string fixture;
    // Removable keys that ExifTool leaves after a privacy clean: -gps:all=
    // does not reach XMP GPS tags, and the Composite ones are computed from them.
    Keys privacyLeft;
    // Sensitive keys left by "all": a TIFF keeps its IFD0, whose tags, its
    // date included, then go one by one.
    Keys allLeft;
    // Whether the picture can be compared before and after; the PDF row turns this off.
    bool pixels = true;
};

// Both key sets are empty in all six rows: privacy must remove each removable key, and "all" each
// sensitive one. A key that a format cannot lose would be listed in its row.
const FormatCase kFormats[] = {
    {"photo.jpg", {}, {}},  {"photo.png", {}, {}},  {"photo.tif", {}, {}},
    {"photo.webp", {}, {}}, {"photo.heic", {}, {}}, {"doc.pdf", {}, {}, false},
};

// Splits at the last dot, so "photo.jpg" gives "photo" and ".jpg". A name without a dot comes back
// whole.
std::string stemOf(const std::string& name) { return name.substr(0, name.rfind('.')); }
// The name must contain a dot: without one, rfind returns npos and substr throws.
std::string extOf(const std::string& name) { return name.substr(name.rfind('.')); }

// Builds keys in the same Group:Tag form as removableKeys, so the engine's report and a direct
// reading can be compared with one expected set. Without Remaining the set is empty.
Keys remainingRemovable(const CleanFileResult& result) {
    Keys out;
    if (result.Remaining)
        for (const auto& e : *result.Remaining)
            if (e.Removable) out.insert(e.Group + ":" + e.Tag);
    return out;
}

// Checks that hold for every verified copy.
void expectVerifiedCopy(const CleanFileResult& result, const FileEntryPtr& entry, const std::string& want) {
    EXPECT_TRUE(result.Success) << result.Error;
    EXPECT_EQ(result.Error, "");
    EXPECT_EQ(result.FileId, entry->Id);
    EXPECT_EQ(result.OutputPath, want);
    EXPECT_EQ(result.BackupPath, "");
    EXPECT_EQ(result.BeforeCount, entry->MetadataCount());
    // Guards the dereferences below. An ASSERT here leaves this helper alone, and the calling test
    // goes on.
    ASSERT_TRUE(result.Inspection);
    EXPECT_EQ(result.Inspection->Id, entry->Id);
    EXPECT_EQ(result.Inspection->Path, want);
    EXPECT_EQ(result.Inspection->CleanedPath, want);
    EXPECT_EQ(result.Inspection->CleanError, "");
    // Counts the copy's keys with a separate ExifTool reading, so that a wrong count from the
    // engine's own inspection would not simply agree with itself.
    EXPECT_EQ(result.AfterCount, static_cast<int64_t>(ExifToolKeys(want).size()));
    EXPECT_EQ(result.AfterCount, result.Inspection->MetadataCount());
    EXPECT_EQ(result.Remaining, result.Inspection->Metadata);
    EXPECT_EQ(temporariesIn(std::filesystem::path(want).parent_path()), std::vector<std::string>{});
}

TEST(CleanToCopy, PrivacyPerFormat) {
    for (const auto& c : kFormats) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        const auto source = CopyFixture(c.fixture, dir, "in/" + c.fixture);
        const auto original = ReadFile(source);
        const auto entry = queued(source, "f9");
        // The fixture has to hold privacy entries, or the checks after the clean would pass
        // without testing anything.
        ASSERT_FALSE(keysIn(source, privacySix).empty());

        const auto result = cleanSingle(realEngine(), copyRequest(dir / "out"), entry);
        const auto want = dir / ("out/" + stemOf(c.fixture) + "_clean" + extOf(c.fixture));
        expectVerifiedCopy(result, entry, want);

        EXPECT_EQ(removableKeys(want), c.privacyLeft);
        EXPECT_EQ(remainingRemovable(result), c.privacyLeft);
        for (const auto& key : c.privacyLeft) EXPECT_EQ(allKeys(source).count(key), 1u) << key << " came from nowhere";
        EXPECT_EQ(ReadFile(source), original) << "the source is never written";
        EXPECT_EQ(namesIn(dir / "out"), std::vector<std::string>{stemOf(c.fixture) + "_clean" + extOf(c.fixture)});
        if (c.pixels) {
            const auto signature = PixelSignature(source);
            // Two empty signatures would compare equal, so a picture that could not be read must
            // fail here first.
            ASSERT_FALSE(signature.empty());
            EXPECT_EQ(PixelSignature(want), signature);
        }
    }
}

TEST(CleanToCopy, AllLeavesOnlyWhatExifToolCannotRemove) {
    for (const auto& c : kFormats) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        const auto source = CopyFixture(c.fixture, dir, c.fixture);
        const auto original = ReadFile(source);
        const auto entry = queued(source);
        const auto result = cleanSingle(realEngine(), copyRequest(dir / "out", "all"), entry);
        const auto want = dir / ("out/" + stemOf(c.fixture) + "_clean" + extOf(c.fixture));
        expectVerifiedCopy(result, entry, want);
        // Looks at sensitive keys and not removable ones: entries in the "other" category are left
        // out of this check and may stay.
        EXPECT_EQ(sensitiveKeys(want), c.allLeft);
        EXPECT_EQ(ReadFile(source), original);
        if (c.pixels) {
            EXPECT_EQ(PixelSignature(want), PixelSignature(source));
        }
    }
}

TEST(CleanToCopy, CustomRemovesExactlyItsCategories) {
    TempDir dir;
    const auto source = CopyFixture("photo.jpg", dir, "photo.jpg");
    const auto entry = queued(source);
    const Keys before = allKeys(source);
    // One category at a time: its removable entries go, and nothing else does.
    // Composite entries are not in the file: ExifTool computes them from others.
    for (const std::string category : {"gps", "author", "camera", "software", "company", "comments", "timestamps"}) {
        SCOPED_TRACE(category);
        // Just the removable keys of the category are expected to go. Any the classifier marks as
        // not removable stay in the wanted set.
        Keys gone;
        for (const auto& key : keysIn(source, {category}))
            if (removableKey(key)) gone.insert(key);
        ASSERT_FALSE(gone.empty()) << "photo.jpg has removable " << category << " entries";

        auto request = copyRequest(dir / category, "custom");
        request.CustomCategories = std::vector<std::string>{category};
        const auto result = cleanSingle(realEngine(), request, entry);
        ASSERT_TRUE(result.Success) << result.Error;
        // The wanted set is the source's keys without the removed and the Composite ones.
        // Comparing for equality catches both a key lost by mistake and one that appeared. rfind
        // with position 0 tests for a prefix.
        Keys want, left;
        for (const auto& key : before)
            if (!gone.count(key) && key.rfind("Composite:", 0) != 0) want.insert(key);
        for (const auto& key : allKeys(result.OutputPath))
            if (key.rfind("Composite:", 0) != 0) left.insert(key);
        EXPECT_EQ(left, want);
    }

    auto request = copyRequest(dir / "out", "custom");
    request.CustomCategories = std::vector<std::string>{"comments", "author"};
    const auto first = cleanSingle(realEngine(), request, entry);
    ASSERT_TRUE(first.Success) << first.Error;
    // The same request again: the first copy holds "photo_clean.jpg", so this one is numbered. It
    // starts from the untouched source, not from the first copy.
    const auto text = cleanSingle(realEngine(), request, entry);
    ASSERT_TRUE(text.Success) << text.Error;
    EXPECT_EQ(text.OutputPath, dir / "out/photo_clean (2).jpg");
    EXPECT_TRUE(keysIn(text.OutputPath, {"author", "comments"}).empty());
    // The categories that were not asked for must match the source key for key.
    for (const auto& category : {"gps", "camera", "software", "company", "timestamps"})
        EXPECT_EQ(keysIn(text.OutputPath, {category}), keysIn(source, {category})) << category;
}

TEST(CleanToCopy, PreserveTimestampsKeepsEveryDate) {
    for (const std::string fixture : {"photo.jpg", "doc.pdf"}) {
        SCOPED_TRACE(fixture);
        TempDir dir;
        const auto source = CopyFixture(fixture, dir, fixture);
        const auto entry = queued(source);
        // Both rounds write to one folder, so the second copy gets a numbered name; the path is
        // taken from the result for that reason. The privacy profile drops dates unless told to
        // keep them, so the second round expects none.
        for (const bool preserve : {true, false}) {
            auto request = copyRequest(dir / "out");
            request.PreserveTimestamps = preserve;
            const auto result = cleanSingle(realEngine(), request, entry);
            ASSERT_TRUE(result.Success) << result.Error;
            // Every date the file held stays, or none does.
            EXPECT_EQ(keysIn(result.OutputPath, {"timestamps"}), preserve ? keysIn(source, {"timestamps"}) : Keys{})
                << "preserve " << preserve;
        }
    }
}

TEST(CleanToCopy, SameNameFromTwoFoldersIsNumbered) {
    TempDir dir;
    const auto a = queued(CopyFixture("photo.png", dir, "a/photo.png"), "f1");
    const auto b = queued(CopyFixture("photo.png", dir, "b/photo.png"), "f2");
    auto request = copyRequest(dir / "out");
    // This engine works through the files one after another, so the first entry gets the plain
    // name and the second "(2)".
    const auto results = realEngine().CleanBatch(Context::Background(), request, {a, b}, nullptr);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].OutputPath, dir / "out/photo_clean.png");
    EXPECT_EQ(results[1].OutputPath, dir / "out/photo_clean (2).png");
    EXPECT_EQ(results[1].FileId, "f2");
    EXPECT_EQ(namesIn(dir / "out"), (std::vector<std::string>{"photo_clean (2).png", "photo_clean.png"}));
}

TEST(CleanInPlace, PrivacyPerFormat) {
    // Every writable format, cleaned where it lies: ExifTool rewrites each
    // container differently (WebP's RIFF chunks, HEIC's boxes, PDF through qpdf).
    for (const auto& c : kFormats) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        const auto path = CopyFixture(c.fixture, dir, c.fixture);
        const auto original = ReadFile(path);
        const auto entry = queued(path, "f4");
        const auto result = cleanSingle(realEngine(), inPlaceRequest(), entry);
        // The backup puts ".bak" before the extension, as in "photo.bak.jpg". The request's
        // "_clean" suffix has no effect in place: the output path is the source path.
        const auto backup = dir / (stemOf(c.fixture) + ".bak" + extOf(c.fixture));
        ASSERT_TRUE(result.Success) << result.Error;
        EXPECT_EQ(result.OutputPath, path);
        EXPECT_EQ(result.BackupPath, backup);
        EXPECT_EQ(ReadFile(backup), original);
        EXPECT_NE(ReadFile(path), original);
        EXPECT_EQ(removableKeys(path), c.privacyLeft);
        EXPECT_EQ(remainingRemovable(result), c.privacyLeft);
        EXPECT_EQ(result.AfterCount, static_cast<int64_t>(ExifToolKeys(path).size()));
        ASSERT_TRUE(result.Inspection);
        EXPECT_EQ(result.Inspection->Id, "f4");
        EXPECT_EQ(result.Inspection->CleanedPath, path);
        // The expected order holds for each row because "bak" sorts before all the extensions in
        // the table.
        EXPECT_EQ(namesIn(dir.path().string()),
                  (std::vector<std::string>{std::filesystem::path(backup).filename(), c.fixture}));
        if (c.pixels) {
            // Taken from the backup, since the original picture is no longer at the source path.
            const auto signature = PixelSignature(backup);
            ASSERT_FALSE(signature.empty());
            EXPECT_EQ(PixelSignature(path), signature);
        }
    }
}

// Backups the user does not keep go once each file's clean is verified.
TEST(CleanInPlace, DiscardedBackupsGoOnceVerified) {
    TempDir dir;
    const auto path = CopyFixture("photo.jpg", dir, "X.jpg");
    auto request = inPlaceRequest();
    request.KeepBackups = false;
    const auto result = cleanSingle(realEngine(), request, queued(path));
    EXPECT_TRUE(result.Success) << result.Error;
    // With the backup gone there is no path to report, and the folder holds the cleaned file
    // alone.
    EXPECT_EQ(result.BackupPath, "");
    EXPECT_TRUE(keysIn(path, privacySix).empty());
    EXPECT_EQ(namesIn(dir.path().string()), std::vector<std::string>{"X.jpg"});
}

TEST(CleanInPlace, BacksUpThenCleans) {
    TempDir dir;
    const auto path = CopyFixture("photo.jpg", dir, "X.jpg");
    const auto original = ReadFile(path);
    const auto entry = queued(path);
    auto request = inPlaceRequest();
    // An in-place clean must ignore the output folder; the listing further down would show
    // "unused" if it had been made.
    request.OutputFolder = dir / "unused/out";

    const auto first = cleanSingle(realEngine(), request, entry);
    EXPECT_TRUE(first.Success) << first.Error;
    EXPECT_EQ(first.OutputPath, path);
    EXPECT_EQ(first.BackupPath, dir / "X.bak.jpg");
    EXPECT_EQ(ReadFile(first.BackupPath), original) << "the backup is the original, byte for byte";
    EXPECT_NE(ReadFile(path), original);
    EXPECT_TRUE(keysIn(path, privacySix).empty());
    EXPECT_EQ(first.AfterCount, static_cast<int64_t>(ExifToolKeys(path).size()));
    ASSERT_TRUE(first.Inspection);
    EXPECT_EQ(first.Inspection->CleanedPath, path);
    EXPECT_EQ(first.Inspection->Id, "f1");
    EXPECT_EQ(PixelSignature(path), PixelSignature(first.BackupPath));
    // One backup, no ExifTool "_original", and no output folder made.
    EXPECT_EQ(namesIn(dir.path().string()), (std::vector<std::string>{"X.bak.jpg", "X.jpg"}));

    // The cleaned bytes are the input of the second clean, so its backup must equal these and not
    // the original. The file is inspected again because its metadata has changed since the first
    // record.
    const auto once = ReadFile(path);
    const auto second = cleanSingle(realEngine(), inPlaceRequest("all"), queued(path));
    EXPECT_TRUE(second.Success) << second.Error;
    // "X.bak.jpg" is taken by the first backup, so the number goes straight after "bak". In the
    // sorted listing "(" comes before ".", which puts the second backup first.
    EXPECT_EQ(second.BackupPath, dir / "X.bak(2).jpg");
    EXPECT_EQ(ReadFile(second.BackupPath), once);
    EXPECT_EQ(ReadFile(first.BackupPath), original) << "backups are never touched again";
    EXPECT_TRUE(sensitiveKeys(path).empty());
    EXPECT_EQ(namesIn(dir.path().string()), (std::vector<std::string>{"X.bak(2).jpg", "X.bak.jpg", "X.jpg"}));
}

TEST(CleanBatch, EmptyBatchStillMakesTheFolder) {
    TempDir dir;
    int calls = 0;
    // The missing parents are made too, and with no files there is nothing to report, so the
    // callback is not called.
    const auto results = realEngine().CleanBatch(Context::Background(), copyRequest(dir / "a/b/c"), {},
                                                 [&](int64_t, int64_t, const CleanFileResult&) { ++calls; });
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
}

TEST(CleanBatch, ResultsAndCallbacksInOrder) {
    TempDir dir;
    const auto jpg = queued(CopyFixture("photo.jpg", dir, "1.jpg"), "f1");
    const auto docx = queued(CopyFixture("entities.docx", dir, "2.docx"), "f2");
    const auto png = queued(CopyFixture("other-only.png", dir, "3.png"), "f3");
    std::vector<std::tuple<int64_t, int64_t, std::string, bool>> calls;
    const auto results = realEngine().CleanBatch(
        Context::Background(), copyRequest(dir / "out"), {jpg, docx, png},
        [&](int64_t i, int64_t total, const CleanFileResult& r) { calls.emplace_back(i, total, r.FileId, r.Success); });
    ASSERT_EQ(results.size(), 3u);
    // The index counts from 0 and the total is the batch size. The failed document in the middle
    // still gets its report and its place in the results, and the file after it is cleaned as
    // usual.
    EXPECT_EQ(calls, (std::vector<std::tuple<int64_t, int64_t, std::string, bool>>{
                         {0, 3, "f1", true}, {1, 3, "f2", false}, {2, 3, "f3", true}}));
    // A file that keeps only "other" tags still verifies: success says the write ran.
    EXPECT_EQ(results[2].AfterCount, results[2].BeforeCount);
    // Pins the count, so that equal numbers before and after cannot both be 0.
    EXPECT_EQ(results[2].AfterCount, 9);
}

}  // namespace
}  // namespace nimbrel::cleaner
