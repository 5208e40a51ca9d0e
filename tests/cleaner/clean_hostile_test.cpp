/*
 * Runs cleans against awkward surroundings: links planted on names a clean might use, two runs in
 * one folder, percent signs and very long names, unusual permission bits, hard links, and paths
 * that are not regular files. The usual path is to build a temporary folder, inspect the source
 * into a queue record, snapshot the folder, clean, and then compare both the reported result and
 * the folder itself. The snapshot has to come after all set-up and before the clean, or set-up
 * would count as a change. Fake ExifTool scripts stand in where a test needs to time a write or to
 * prove that no process was started.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <thread>

#include "clean_helpers.hpp"

namespace nimbrel::cleaner {
namespace {

using namespace nimbrel::cleaner::testing;
namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

// Every entry under `root` by its relative path: a file's bytes, a link's
// target, a mark for anything else. Links are never followed.
Tree treeOf(const fs::path& root) {
    Tree tree;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(item.path(), root);
        // The link test comes first because is_directory and is_regular_file follow links: a link
        // to a file would otherwise be read as that file. Special entries get a mark and are not
        // opened, since reading a FIFO with no writer would block the test.
        if (item.is_symlink())
            tree[rel] = "link to " + fs::read_symlink(item.path()).string();
        else if (item.is_directory())
            tree[rel] = "folder";
        else if (item.is_regular_file())
            tree[rel] = ReadFile(item.path());
        else
            tree[rel] = "special";
    }
    return tree;
}

// `after` is `before` with the listed entries added or changed, and nothing else.
void expectOnlyChanged(Tree before, Tree after, const std::vector<std::string>& changed) {
    // Both trees are taken by value, so erasing here leaves the caller's snapshot intact. A listed
    // name has to exist afterwards, but its contents are not compared; the caller checks those.
    // Whatever remains must match exactly, so a stray, altered or vanished entry fails.
    for (const auto& name : changed) {
        EXPECT_EQ(after.count(name), 1u) << name << " is missing";
        before.erase(name);
        after.erase(name);
    }
    EXPECT_EQ(after, before);
}

// Privacy entries that the verifying inspection still found.
size_t privacyLeft(const CleanFileResult& result) {
    // The names in privacySix are distinct, so each entry adds 0 or 1. A result without Remaining
    // also gives 0, which is why callers check Success as well.
    size_t n = 0;
    if (result.Remaining)
        for (const auto& e : *result.Remaining) n += std::count(privacySix.begin(), privacySix.end(), e.Category);
    return n;
}

// Uses lstat, so a link would report its own mode and not its target's. The value includes the
// file type bits, so callers mask it with 07777 or 0777 before comparing.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

// A link on the wanted output or backup name makes that name taken, even when the link points at
// nothing, and the next number is used. Copies are numbered with a space, "X_clean (2).jpg", and
// backups without one, "X.bak(2).jpg". A link on one of the temporary names leaves the final name
// as it would have been.
TEST(CleanHostile, PlantedLinksAreNeverWrittenThrough) {
    struct Case {
        std::string name;
        bool inPlace;
        std::string link, target;  // relative to the test folder
        std::string written;       // the copy, or the backup
    } cases[] = {
        {"old write temporary to a file", false, "out/X_clean.jpg.nbwrite.tmp", "victim", "out/X_clean.jpg"},
        {"old write temporary to nothing", false, "out/X_clean.jpg.nbwrite.tmp", "victim-new", "out/X_clean.jpg"},
        {"output name to a file", false, "out/X_clean.jpg", "victim", "out/X_clean (2).jpg"},
        {"output name to nothing", false, "out/X_clean.jpg", "victim-new", "out/X_clean (2).jpg"},
        {"old backup temporary to a file", true, "in/X.bak.jpg.nbbackup.tmp", "victim", "in/X.bak.jpg"},
        {"old backup temporary to nothing", true, "in/X.bak.jpg.nbbackup.tmp", "victim-new", "in/X.bak.jpg"},
        {"backup name to a file", true, "in/X.bak.jpg", "victim", "in/X.bak(2).jpg"},
        {"backup name to nothing", true, "in/X.bak.jpg", "victim-new", "in/X.bak(2).jpg"},
        {"ExifTool's in-place temporary to nothing", true, "in/X.jpg_exiftool_tmp", "victim-new", "in/X.bak.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto source = CopyFixture("photo.jpg", dir, "in/X.jpg");
        WriteFile(dir / "victim", "precious");
        // Made beforehand so that the output folder is already in the snapshot and the copy is the
        // one entry expected to be new.
        fs::create_directories(dir / "out");
        // "victim-new" is not created by the test, so a write that went through such a link would
        // bring it into being and show up as an unexpected entry.
        fs::create_symlink(dir / c.target, dir / c.link);
        const auto entry = queued(source);
        const Tree before = treeOf(dir.path());

        const auto result = cleanSingle(realEngine(), c.inPlace ? inPlaceRequest() : copyRequest(dir / "out"), entry);
        EXPECT_TRUE(result.Success) << result.Error;
        EXPECT_EQ(c.inPlace ? result.BackupPath : result.OutputPath, dir / c.written);
        EXPECT_EQ(privacyLeft(result), 0u);
        EXPECT_GT(result.BeforeCount, result.AfterCount);
        if (c.inPlace) {
            // The source began as a copy of this fixture, so the backup must equal it byte for
            // byte. In place, two entries may differ: the cleaned file and its backup.
            EXPECT_EQ(ReadFile(result.BackupPath), ReadFile(Fixture("photo.jpg")));
            expectOnlyChanged(before, treeOf(dir.path()), {"in/X.jpg", c.written});
        } else {
            expectOnlyChanged(before, treeOf(dir.path()), {c.written});
        }
    }
}

TEST(CleanHostile, TwoRunsAtOnceTakeDistinctNames) {
    TempDir dir;
    // The script leaves one mark, named by its process id, for each call with an -o argument. It
    // stops waiting after 1200 sleeps of 0.05 s, about a minute, so a write left on its own cannot
    // hang the test.
    fs::create_directories(dir / "marks");
    // Each write waits until the other has started too, so both have chosen
    // their names before either finishes.
    const auto fake = WriteScript(dir / "fake-exiftool", findArguments() + "marks=" + ShellQuote(dir / "marks") + R"sh(
if [ -n "$out" ]; then
  : > "$marks/$$"; i=0
  while [ "$(ls "$marks" | wc -l)" -lt 2 ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done
fi
exec )sh" + ShellQuote(ExifToolPath()) + " \"$@\"");
    // These inspections use the real ExifTool and not the script, so the marks folder is still
    // empty when the two cleans start.
    const auto a = queued(CopyFixture("photo.jpg", dir, "a/photo.jpg"), "a");
    const auto b = queued(CopyFixture("photo.jpg", dir, "b/photo.jpg"), "b");
    const auto request = copyRequest(dir / "out");
    CleanFileResult ra, rb;
    // Each thread builds its own engine, so the two runs share nothing but the folder. rb belongs
    // to the other thread until the join below.
    std::thread other([&] { rb = cleanSingle(engineWith(fake), request, b); });
    ra = cleanSingle(engineWith(fake), request, a);
    other.join();

    EXPECT_TRUE(ra.Success) << ra.Error;
    EXPECT_TRUE(rb.Success) << rb.Error;
    // Either run may win the plain name, so the two paths are compared as a set.
    EXPECT_EQ(std::set<std::string>({ra.OutputPath, rb.OutputPath}),
              std::set<std::string>({dir / "out/photo_clean.jpg", dir / "out/photo_clean (2).jpg"}));
    // namesIn sorts by byte, and a space comes before a dot, so the numbered copy is listed first.
    EXPECT_EQ(namesIn(dir / "out"), (std::vector<std::string>{"photo_clean (2).jpg", "photo_clean.jpg"}));
    for (const auto& r : {ra, rb}) EXPECT_EQ(privacyLeft(r), 0u) << r.OutputPath;
    EXPECT_EQ(namesIn(dir / "marks").size(), 2u) << "both writes ran at once";
}

// ExifTool expands codes such as %d, %f, %e and %c in output names, so each percent sign must
// reach the disk as it was typed. Source "trip%d.jpg" with suffix "_%c%d%%" has to give
// "trip%d_%c%d%%.jpg", with the doubled sign still doubled.
TEST(CleanHostile, PercentSignsInNamesFoldersAndSuffix) {
    struct Case {
        std::string fixture, source, outFolder, suffix, copy;
    } cases[] = {
        {"photo.jpg", "a%f/trip%d.jpg", "a%f/out%e", "_%c%d%%", "a%f/out%e/trip%d_%c%d%%.jpg"},
        {"photo.png", "%c.png", "%C", "%", "%C/%c%.png"},
        {"photo.webp", "100%/%-2f%+c%.2c%g1%:1d.webp", "o", "_%t%s%o%", "o/%-2f%+c%.2c%g1%:1d_%t%s%o%.webp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        TempDir dir;
        const auto source = CopyFixture(c.fixture, dir, c.source);
        const auto entry = queued(source);
        // Without sensitive entries to begin with, finding none left afterwards would prove
        // nothing.
        ASSERT_EQ(entry->Status, "sensitive_metadata_found");
        auto request = copyRequest(dir / c.outFolder);
        request.Suffix = c.suffix;

        Tree before = treeOf(dir.path());
        const auto copy = cleanSingle(realEngine(), request, entry);
        EXPECT_TRUE(copy.Success) << copy.Error;
        EXPECT_EQ(copy.OutputPath, dir / c.copy);
        EXPECT_EQ(privacyLeft(copy), 0u);
        // The output folder did not exist before this clean, so it is listed as a new entry beside
        // the copy.
        expectOnlyChanged(before, treeOf(dir.path()), {c.outFolder, c.copy});

        // A new snapshot, because the copy is now part of the tree. The same record still serves,
        // since making a copy left the source as it was.
        before = treeOf(dir.path());
        const auto inPlace = cleanSingle(realEngine(), inPlaceRequest(), entry);
        EXPECT_TRUE(inPlace.Success) << inPlace.Error;
        // The last dot counts: the webp name has an earlier one in "%.2c", and its backup must end
        // in ".bak.webp".
        const auto ext = c.source.substr(c.source.rfind('.'));
        const auto backup = c.source.substr(0, c.source.size() - ext.size()) + ".bak" + ext;
        EXPECT_EQ(inPlace.BackupPath, dir / backup);
        EXPECT_EQ(privacyLeft(inPlace), 0u);
        expectOnlyChanged(before, treeOf(dir.path()), {c.source, backup});
    }
}

TEST(CleanHostile, SourceNameOf250Bytes) {
    TempDir dir;
    // 246 letters and ".jpg" make 250 bytes, and common Linux file systems allow 255. The backup's
    // ".bak" brings it to 254, which fits, while a temporary named by adding more than five bytes
    // to the source's name would not.
    const std::string name = std::string(246, 'n') + ".jpg";
    const auto source = CopyFixture("photo.jpg", dir, "in/" + name);
    const auto entry = queued(source);

    auto request = copyRequest(dir / "out");
    // The "_clean" suffix would make the name 256 bytes long, so the copy is given none.
    request.Suffix = "";
    const auto copy = cleanSingle(realEngine(), request, entry);
    EXPECT_TRUE(copy.Success) << copy.Error;
    EXPECT_EQ(copy.OutputPath, dir / ("out/" + name));

    const auto inPlace = cleanSingle(realEngine(), inPlaceRequest(), entry);
    EXPECT_TRUE(inPlace.Success) << inPlace.Error;
    EXPECT_EQ(inPlace.BackupPath, dir / ("in/" + std::string(246, 'n') + ".bak.jpg"));
    EXPECT_EQ(ReadFile(inPlace.BackupPath), ReadFile(Fixture("photo.jpg")));
    EXPECT_TRUE(keysIn(source, privacySix).empty());
    EXPECT_EQ(namesIn(dir / "in").size(), 2u);
    EXPECT_EQ(namesIn(dir / "out").size(), 1u);
}

TEST(CleanHostile, CopiesAndBackupsTakeTheSourcesPermissionBits) {
    // 04751 carries the set-user-ID bit. Masking the new file with 07777 but the wanted mode with
    // 0777 means that bit must be dropped: the copy and the backup get 0751.
    for (const mode_t mode : {0600, 0640, 04751}) {
        SCOPED_TRACE(std::to_string(mode));
        TempDir dir;
        const auto source = CopyFixture("photo.jpg", dir, "in/X.jpg");
        ASSERT_EQ(::chmod(source.c_str(), mode), 0);
        const auto entry = queued(source);

        const auto copy = cleanSingle(realEngine(), copyRequest(dir / "out"), entry);
        ASSERT_TRUE(copy.Success) << copy.Error;
        EXPECT_EQ(modeOf(copy.OutputPath) & 07777, mode & 0777);

        const auto inPlace = cleanSingle(realEngine(), inPlaceRequest(), entry);
        ASSERT_TRUE(inPlace.Success) << inPlace.Error;
        EXPECT_EQ(modeOf(inPlace.BackupPath) & 07777, mode & 0777);
        // Both sides are masked with 0777 here, so this says nothing about the source's
        // set-user-ID bit.
        EXPECT_EQ(modeOf(source) & 0777, mode & 0777) << "the file keeps its own";
    }
}

TEST(CleanHostile, InPlaceThroughLinksCleansTheTargetAndKeepsTheLinks) {
    TempDir dir;
    const auto real = CopyFixture("photo.jpg", dir, "real/X.jpg");
    fs::create_directories(dir / "in");
    // Relative targets resolve from the link's own folder: in/L2.jpg leads to in/L.jpg, which
    // leads to real/X.jpg.
    fs::create_symlink("../real/X.jpg", dir / "in/L.jpg");
    fs::create_symlink("L.jpg", dir / "in/L2.jpg");
    const auto entry = queued(dir / "in/L2.jpg");
    const Tree before = treeOf(dir.path());

    const auto result = cleanSingle(realEngine(), inPlaceRequest(), entry);
    EXPECT_TRUE(result.Success) << result.Error;
    // The result and its inspection keep the path that was queued, while the backup takes the real
    // file's folder and name.
    EXPECT_EQ(result.OutputPath, dir / "in/L2.jpg");
    EXPECT_EQ(result.BackupPath, dir / "real/X.bak.jpg");
    ASSERT_TRUE(result.Inspection);
    EXPECT_EQ(result.Inspection->Path, dir / "in/L2.jpg");
    EXPECT_EQ(ReadFile(result.BackupPath), ReadFile(Fixture("photo.jpg")));
    EXPECT_TRUE(keysIn(real, privacySix).empty());
    EXPECT_EQ(PixelSignature(real), PixelSignature(Fixture("photo.jpg")));
    // The links are links still, to the same names; only the target changed.
    expectOnlyChanged(before, treeOf(dir.path()), {"real/X.jpg", "real/X.bak.jpg"});
}

TEST(CleanHostile, InPlaceWithHardLinksCleansEveryName) {
    TempDir dir;
    const auto path = CopyFixture("photo.jpg", dir, "in/X.jpg");
    fs::create_directories(dir / "other");
    // Two names for one inode. Renaming a new file over X.jpg would leave Y.jpg holding the old
    // bytes with their metadata, so the clean has to write into the existing inode.
    ASSERT_EQ(::link(path.c_str(), (dir / "other/Y.jpg").c_str()), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    const auto result = cleanSingle(realEngine(), inPlaceRequest(), queued(path));
    EXPECT_TRUE(result.Success) << result.Error;
    EXPECT_EQ(result.BackupPath, dir / "in/X.bak.jpg");
    EXPECT_EQ(ReadFile(result.BackupPath), ReadFile(Fixture("photo.jpg")));
    EXPECT_TRUE(keysIn(dir / "other/Y.jpg", privacySix).empty());
    EXPECT_EQ(ReadFile(dir / "other/Y.jpg"), ReadFile(path));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // The same inode with a link count of 2 shows that neither name was split off from the other.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(namesIn(dir / "in"), (std::vector<std::string>{"X.bak.jpg", "X.jpg"}));
    EXPECT_EQ(namesIn(dir / "other"), std::vector<std::string>{"Y.jpg"});
}

TEST(CleanHostile, InPlaceRefusesWhatIsNotARegularFile) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "z.jpg").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.jpg");
    // Any call would add a line to "calls" in the test folder, which the final tree comparison
    // would then find.
    const auto fake = WriteScript(dir / "fake-exiftool", "echo \"$*\" >> " + ShellQuote(dir / "calls") + "; exit 9");
    const Tree before = treeOf(dir.path());
    for (const std::string name : {"z.jpg", "zero.jpg"}) {
        SCOPED_TRACE(name);
        // Built by hand, without an inspection. Opening a FIFO with no writer blocks and /dev/zero
        // has no end, so the refusal has to come before anything is read.
        FileEntry entry;
        entry.Id = "f1";
        entry.Path = dir / name;
        entry.Ext = ".jpg";
        const auto result =
            cleanSingle(engineWith(fake), inPlaceRequest(), std::make_shared<const FileEntry>(std::move(entry)));
        EXPECT_FALSE(result.Success);
        EXPECT_NE(result.Error.find("not a regular file"), std::string::npos) << result.Error;
        EXPECT_EQ(result.BackupPath, "");
    }
    EXPECT_EQ(treeOf(dir.path()), before) << "no backup, no temporary, ExifTool never ran";
}

}  // namespace
}  // namespace nimbrel::cleaner
