/*
 * Checks how GatherCandidates turns the paths a user names into the list of files to inspect. The
 * first two tests cover the name rules alone, BackupOriginal and IsTemporaryName. The others build
 * real trees in a temporary folder, gather from them and compare the paths found, the folders
 * reported as unreadable and the reason given for a file that may only be inspected.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "app/own_files.hpp"
#include "app/walk.hpp"
#include "cleaner/filename.hpp"
#include "support/permissions.hpp"
#include "support/test_support.hpp"

namespace nimbrel::app {
namespace {

using namespace nimbrel::testing;

// Creates the parent folders too, so a name may be a path such as "top/locked/b.jpg". The content
// is a single letter and no picture, so these tests also rely on files being gathered without a
// look at what they hold.
void touch(const TempDir& dir, const std::string& name) {
    const std::string path = dir / name;
    fs::create_directories(fs::path(path).parent_path());
    WriteFile(path, "x");
}

// The candidates as paths below `dir`.
std::vector<std::string> relative(const TempDir& dir, const std::vector<Candidate>& candidates) {
    // Works on the text of the path and does not follow links, so a link is listed under its own
    // name and not under that of its target.
    std::vector<std::string> out;
    for (const auto& candidate : candidates)
        out.push_back(fs::path(candidate.Path).lexically_relative(dir.path()).string());
    return out;
}

// Keeps the paths in full, for tests where they must come back exactly as they were named.
std::vector<std::string> pathsOf(const Gathered& gathered) {
    std::vector<std::string> out;
    for (const auto& candidate : gathered.Candidates) out.push_back(candidate.Path);
    return out;
}

// The marker stands before the last extension, and numbers start at 2 without leading zeros. A
// name that ends in .bak is a backup only if the rest has no extension or again ends in .bak:
// "notes.bak" gives "notes" and "a.bak.bak" gives "a.bak", but "a.b.bak" gives nothing. Case
// counts, so .BAK is no marker.
TEST(OwnFiles, BackupNamesAsTheCleanEngineWritesThem) {
    struct Case {
        std::string name;
        std::optional<std::string> original;
    } cases[] = {
        {"IMG_0001.bak.JPG", "IMG_0001.JPG"},
        {"IMG_0001.bak(2).JPG", "IMG_0001.JPG"},
        {"IMG_0001.bak(17).JPG", "IMG_0001.JPG"},
        {"report.final.bak.pdf", "report.final.pdf"},
        {".bak.profile", ".profile"},
        {".bak(3).jpg", ".jpg"},
        {"notes.bak", "notes"},
        {"notes.bak(2)", "notes"},
        {"a.bak.bak", "a.bak"},
        {"a.bak.bak.jpg", "a.bak.jpg"},
        // Not what the engine writes.
        {"a.b.bak", std::nullopt},  // the backup of "a.b" is "a.bak.b"
        {".bak", std::nullopt},
        {"a.bak(1).jpg", std::nullopt},
        {"a.bak(02).jpg", std::nullopt},
        {"a.bak().jpg", std::nullopt},
        {"a.bak(2x).jpg", std::nullopt},
        {"a.bak (2).jpg", std::nullopt},
        {"a.BAK.jpg", std::nullopt},
        {"a.bakery.jpg", std::nullopt},
        {"a_bak.jpg", std::nullopt},
        {"a.jpg", std::nullopt},
        {"bak", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(BackupOriginal(c.name), c.original) << c.name;
}

// Two shapes are recognised: a name that ends in .nbwrite.tmp or .nbbackup.tmp, and one that
// begins with .nb.
TEST(OwnFiles, Temporaries) {
    for (const char* name : {"a_clean.jpg.nbwrite.tmp", "a.bak.jpg.nbbackup.tmp", ".nbw3kQz9a.jpg", ".nb-x"})
        EXPECT_TRUE(IsTemporaryName(name)) << name;
    // Near misses: the ending must be the very last part, the leading dot is required, and neither
    // a plain .tmp nor a hidden file is enough.
    for (const char* name : {"a.jpg", "nb.jpg", ".nobackup.jpg", "a.nbwrite.tmp.jpg", "a.tmp", ".hidden.jpg"})
        EXPECT_FALSE(IsTemporaryName(name)) << name;
}

// A backup is passed over only if its original lies in the same folder, so a user's file that
// merely looks like one is not lost from the list. The expected lists are in byte order: "(" sorts
// before "." and capitals before small letters, which puts "a.bak(2).jpg" before "a.bak.jpg".
TEST(Walk, PassesOverBackupsBesideTheirOriginalAndTemporaries) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> want;
    } cases[] = {
        {{"a.jpg", "a.bak.jpg", "a.bak(2).jpg", "a.bak(10).jpg"}, {"a.jpg"}},
        // Without its original beside it, a backup-like name is the user's file.
        {{"a.bak.jpg", "a.bak(2).jpg"}, {"a.bak(2).jpg", "a.bak.jpg"}},
        {{"a.jpg", "sub/a.bak.jpg"}, {"a.jpg", "sub/a.bak.jpg"}},
        // The extension is compared as written: the backup of A.JPG is A.bak.JPG.
        {{"A.JPG", "A.bak.JPG"}, {"A.JPG"}},
        {{"A.jpg", "A.bak.JPG"}, {"A.bak.JPG", "A.jpg"}},
        {{"a.jpg", "a.png", "a.bak.png"}, {"a.jpg", "a.png"}},
        {{"report.final.pdf", "report.final.bak.pdf", "report.bak.final.pdf"},
         {"report.bak.final.pdf", "report.final.pdf"}},
        {{".jpg", ".bak.jpg", ".bak(2).jpg"}, {".jpg"}},
        {{"a.jpg", "a.bak(1).jpg", "a.bak(02).jpg", "a.BAK.jpg"},
         {"a.BAK.jpg", "a.bak(02).jpg", "a.bak(1).jpg", "a.jpg"}},
        // A backup of a backup.
        {{"a.bak.jpg", "a.bak.bak.jpg"}, {"a.bak.jpg"}},
        {{"a.jpg", ".nbw3kQz9a.jpg", "a_clean.jpg.nbwrite.tmp", ".hidden.jpg"}, {".hidden.jpg", "a.jpg"}},
    };
    for (const auto& c : cases) {
        // Each case needs an empty folder, since a file left from an earlier case could serve as
        // the original of a backup-like name.
        TempDir dir;
        for (const auto& name : c.files) touch(dir, name);
        const auto gathered = GatherCandidates({dir.path().string()});
        // The message prints the first two names, so every case must list at least two files.
        EXPECT_EQ(relative(dir, gathered.Candidates), c.want) << c.files[0] << ", " << c.files[1];
        EXPECT_TRUE(gathered.FolderErrors.empty());
    }
}

// Takes the backup names from the cleaner itself instead of writing them out, so a change in how
// it names backups fails here if the walk no longer recognises them.
TEST(Walk, PassesOverTheBackupsTheCleanEngineNames) {
    TempDir dir;
    const std::vector<std::string> originals = {"IMG_0001.JPG", "report.final.pdf", ".png", "scan.tif"};
    for (const auto& name : originals) {
        touch(dir, name);
        // The file must be written before the next call, so that the name is taken and BackupPath
        // has to choose another one.
        for (int i = 0; i < 3; ++i) WriteFile(cleaner::BackupPath(dir / name), "x");
    }
    // Makes sure that the setup did its work: 4 originals and 3 backups for each make 16 files.
    // Had a name been given twice, there would be fewer and the check below would prove less.
    ASSERT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 16);
    EXPECT_EQ(relative(dir, GatherCandidates({dir.path().string()}).Candidates),
              (std::vector<std::string>{".png", "IMG_0001.JPG", "report.final.pdf", "scan.tif"}));
}

// The rules for backups and temporaries apply to what a folder walk finds, not to a path that the
// user names.
TEST(Walk, AFileNamedExplicitlyIsTakenWhateverItsName) {
    TempDir dir;
    // The original a.jpg lies beside its backups, so a walk of this folder would pass over them.
    // It is not named itself and must not appear in the result.
    for (const char* name : {"a.jpg", "a.bak.jpg", "a.bak(2).jpg", ".nbw3kQz9a.jpg"}) touch(dir, name);
    const std::vector<std::string> paths = {dir / "a.bak.jpg", dir / "a.bak(2).jpg", dir / ".nbw3kQz9a.jpg"};
    const auto gathered = GatherCandidates(paths);
    // Also checks that named files keep the order in which they were given; sorted by bytes,
    // "a.bak(2).jpg" would come first.
    EXPECT_EQ(pathsOf(gathered), paths);
    EXPECT_TRUE(gathered.FolderErrors.empty());
}

// One unreadable folder must not end the walk: the readable files around it are still gathered,
// and each folder that failed is reported by its path.
TEST(Walk, ReportsEveryFolderItCannotRead) {
    TempDir dir;
    touch(dir, "top/a.jpg");
    touch(dir, "top/locked/b.jpg");
    touch(dir, "top/locked/deeper/c.jpg");
    touch(dir, "top/listable/d.jpg");  // listed, but its entries cannot be examined
    touch(dir, "top/listable/e.jpg");
    touch(dir, "top/z/f.jpg");
    touch(dir, "alone/g.jpg");
    ::chmod((dir / "top/locked").c_str(), 0);
    ::chmod((dir / "top/listable").c_str(), 0444);
    ::chmod((dir / "alone").c_str(), 0);

    // Mode bits do not hold back a process with root's rights, so the errors expected below appear
    // only when the modes apply to whoever runs the test.
    ModesApply modes;
    const auto gathered = GatherCandidates({dir / "top", dir / "alone", dir / "top/z/f.jpg"});
    // The file in top/z appears twice, once from walking top and once because it is named itself:
    // gathering does not remove duplicates.
    EXPECT_EQ(relative(dir, gathered.Candidates),
              (std::vector<std::string>{"top/a.jpg", "top/z/f.jpg", "top/z/f.jpg"}));
    // Errors follow the order of the named paths and are sorted within each walk, so listable
    // comes before locked and alone comes last. The folder top/locked/deeper gets no line of its
    // own, because the walk cannot get past locked.
    EXPECT_EQ(gathered.FolderErrors, (std::vector<std::string>{
                                         "cannot read folder " + (dir / "top/listable") + ": Permission denied",
                                         "cannot read folder " + (dir / "top/locked") + ": Permission denied",
                                         "cannot read folder " + (dir / "alone") + ": Permission denied",
                                     }));
}

TEST(Walk, PathsThatAreNoFolderAreNoFolderErrors) {
    TempDir dir;
    touch(dir, "a.jpg");
    // A link that points to itself can never be resolved, so looking it up ends in an error of its
    // own kind instead of a plain "not found".
    fs::create_symlink(dir / "loop", dir / "loop");
    // Missing, below a file, a link loop: nothing to walk and nothing to say, as before.
    const auto gathered = GatherCandidates({dir / "missing", dir / "a.jpg/inside", dir / "loop", dir / "a.jpg"});
    EXPECT_EQ(pathsOf(gathered), std::vector<std::string>{dir / "a.jpg"});
    EXPECT_TRUE(gathered.FolderErrors.empty());
}

// Whether a link leads out is judged against the folder the user named, not the folder that holds
// the link. The same shared/evil.jpg is for inspection only when "shared" is walked, but an
// ordinary candidate when the folder above is walked or when the link is named directly.
TEST(Walk, ALinkToAFileOutsideTheFolderNamedIsListedForInspectionOnly) {
    // Beside the folder walked: "home" as anything else the user owns, and
    // "shared2", whose name begins with the walked folder's.
    const std::vector<std::string> files = {"home/precious.jpg", "shared/own.jpg", "shared2/x.jpg"};
    const std::string out = kOutsideLink;
    // An empty reason marks an ordinary candidate. With "../shared2/x.jpg" the target's path
    // begins with the letters of "shared", so comparing plain text would wrongly take it as
    // inside. The linked folder shared/up is not walked, as no file below it is expected, yet a
    // link that passes through it still counts as leading out. A link to a folder that is named
    // itself, like alias, is walked and its files keep that name.
    struct Case {
        std::string what;
        std::vector<std::pair<std::string, std::string>> links;  // link, what it holds ("@" stands for the folder)
        std::vector<std::string> named;
        std::vector<std::pair<std::string, std::string>> want;  // candidate, reason
    } cases[] = {
        {"leading out",
         {{"shared/evil.jpg", "../home/precious.jpg"}},
         {"shared"},
         {{"shared/evil.jpg", out}, {"shared/own.jpg", ""}}},
        {"leading out by an absolute path",
         {{"shared/evil.jpg", "@/home/precious.jpg"}},
         {"shared"},
         {{"shared/evil.jpg", out}, {"shared/own.jpg", ""}}},
        {"into a folder whose name only begins alike",
         {{"shared/near.jpg", "../shared2/x.jpg"}},
         {"shared"},
         {{"shared/near.jpg", out}, {"shared/own.jpg", ""}}},
        {"out through a link inside",
         {{"shared/a.jpg", "b.jpg"}, {"shared/b.jpg", "../home/precious.jpg"}},
         {"shared"},
         {{"shared/a.jpg", out}, {"shared/b.jpg", out}, {"shared/own.jpg", ""}}},
        {"out through a linked folder",
         {{"shared/up", "../home"}, {"shared/sub/via.jpg", "../up/precious.jpg"}},
         {"shared"},
         {{"shared/own.jpg", ""}, {"shared/sub/via.jpg", out}}},
        {"from a sub-folder out",
         {{"shared/sub/deep.jpg", "../../home/precious.jpg"}},
         {"shared"},
         {{"shared/own.jpg", ""}, {"shared/sub/deep.jpg", out}}},
        {"staying inside",
         {{"shared/sub/back.jpg", "../own.jpg"}, {"shared/abs.jpg", "@/shared/own.jpg"}},
         {"shared"},
         {{"shared/abs.jpg", ""}, {"shared/own.jpg", ""}, {"shared/sub/back.jpg", ""}}},
        {"leading nowhere: the inspection reports it",
         {{"shared/gone.jpg", "missing.jpg"}},
         {"shared"},
         {{"shared/gone.jpg", ""}, {"shared/own.jpg", ""}}},
        {"named directly",
         {{"shared/evil.jpg", "../home/precious.jpg"}},
         {"shared/evil.jpg"},
         {{"shared/evil.jpg", ""}}},
        {"the folder named through a link",
         {{"alias", "shared"}, {"shared/back.jpg", "own.jpg"}},
         {"alias"},
         {{"alias/back.jpg", ""}, {"alias/own.jpg", ""}}},
        {"walked from the folder above",
         {{"shared/evil.jpg", "../home/precious.jpg"}},
         {"."},
         {{"home/precious.jpg", ""}, {"shared/evil.jpg", ""}, {"shared/own.jpg", ""}, {"shared2/x.jpg", ""}}},
    };
    // Every case starts from the same three files in a new folder, so links made for one case
    // cannot affect another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const auto& name : files) touch(dir, name);
        for (const auto& [link, target] : c.links) {
            // A link may lie in a folder that none of the three files created, such as shared/sub.
            fs::create_directories(fs::path(dir / link).parent_path());
            // "@/home/precious.jpg" becomes an absolute path below the temporary folder. Other
            // targets are stored as written and are resolved from the folder that holds the link,
            // so "../home/precious.jpg" in shared means home/precious.jpg.
            fs::create_symlink(target[0] == '@' ? dir.path().string() + target.substr(1) : target, dir / link);
        }
        std::vector<std::string> named;
        // The dot stands for the temporary folder itself, not for the directory the tests run in.
        for (const auto& name : c.named) named.push_back(name == "." ? dir.path().string() : dir / name);
        const auto gathered = GatherCandidates(named);
        std::vector<std::pair<std::string, std::string>> got;
        // Pairs each path with its reason, so that a single comparison catches a missing file, a
        // wrong order and a wrong reason.
        for (const auto& candidate : gathered.Candidates)
            got.emplace_back(fs::path(candidate.Path).lexically_relative(dir.path()).string(),
                             candidate.InspectOnlyReason);
        EXPECT_EQ(got, c.want);
        // A link that leads out or nowhere is a matter of the file, never an error of the folder
        // that holds it.
        EXPECT_TRUE(gathered.FolderErrors.empty());
    }
}

}  // namespace
}  // namespace nimbrel::app
