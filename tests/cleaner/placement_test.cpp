/*
 * Exercises, on real files in temporary folders, how a cleaned file takes its place on disk and
 * how the original is protected meanwhile. A source is opened once, and that handle is then passed
 * to the steps that back it up, replace it or restore it, while cleaned content waits in a
 * workspace inside the same folder. Several tests rename or swap paths between opening and use, to
 * show that the steps act on what was opened and not on whatever the path leads to by then. The
 * last ones cover the temporaries: a workspace disappears with its object, and a sweep removes
 * what a killed run left but nothing that is locked or merely has a similar name.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "base/new_file.hpp"
#include "base/paths.hpp"
#include "clean_helpers.hpp"
#include "cleaner/placement.hpp"

namespace nimbrel::cleaner {
namespace {

using detail::Backup;
using detail::MakeBackup;
using detail::MoveToFreeName;
using detail::OpenFolderOnce;
using detail::OpenSource;
using detail::OpenSourceOnce;
using detail::ReplaceSource;
using detail::RestoreFromBackup;
using detail::Workspace;
using namespace nimbrel::cleaner::testing;
namespace fs = std::filesystem;

// lstat does not follow links, so a symbolic link reports itself and not its target. EXPECT is
// used because ASSERT cannot return from a function with a result; on failure the caller gets a
// zeroed struct.
struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// The handle is moved out of the result, and with it the folder descriptor that workspaceWith uses
// below.
OpenSource openSource(const std::string& path) {
    auto source = OpenSourceOnce(path);
    EXPECT_TRUE(source) << source.message();
    return std::move(*source);
}

// The callback turns an attempt number into a candidate name. BaseName strips the folder from it,
// since the backup is made in the folder the source already holds open and only a bare name is
// wanted.
Result<Backup> backupOf(const OpenSource& source) {
    return MakeBackup(Context::Background(), source,
                      [&](int n) -> std::string { return BaseName(detail::BackupName(source.Path, n)); });
}

// A workspace in the source's folder holding `content` as "c.jpg".
Workspace workspaceWith(const OpenSource& source, const std::string& content) {
    // Being in the source's own folder lets the finished file be moved out by rename, which does
    // not work across file systems.
    auto workspace = Workspace::Create(source.Folder.Fd.get(), source.Folder.Path);
    EXPECT_TRUE(workspace) << workspace.message();
    WriteFile(workspace->PathOf("c.jpg"), content);
    return std::move(*workspace);
}

TEST(MakeBackup, NewFileBesideWithTheSourcesBits) {
    TempDir dir;
    const auto path = dir / "X.jpg";
    WriteFile(path, "original bytes");
    ::chmod(path.c_str(), 0640);
    // Taken names: a file, a link to another file, a dangling link.
    WriteFile(dir / "X.bak.jpg", "older backup");
    WriteFile(dir / "victim", "precious");
    fs::create_symlink(dir / "victim", dir / "X.bak(2).jpg");
    fs::create_symlink(dir / "victim-new", dir / "X.bak(3).jpg");

    const auto source = openSource(path);
    auto backup = backupOf(source);
    ASSERT_TRUE(backup) << backup.message();
    // X.bak.jpg, (2) and (3) are taken, so the first free number is 4. A link counts as taken even
    // when its target does not exist.
    EXPECT_EQ(backup->Path, dir / "X.bak(4).jpg");
    EXPECT_EQ(ReadFile(backup->Path), "original bytes");
    EXPECT_EQ(statOf(backup->Path).st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(dir / "X.bak.jpg"), "older backup");
    EXPECT_EQ(ReadFile(dir / "victim"), "precious");
    // Creating a file through the dangling link (3) would have made its target appear here.
    EXPECT_FALSE(fs::exists(dir / "victim-new"));
    EXPECT_EQ(namesIn(dir.path().string()), (std::vector<std::string>{"X.bak(2).jpg", "X.bak(3).jpg", "X.bak(4).jpg",
                                                                      "X.bak.jpg", "X.jpg", "victim"}));

    // Removed only while its name still leads to the copy that was made.
    fs::rename(backup->Path, dir / "moved");
    // Another file now stands under the backup's name. Removal has to compare the file itself and
    // not just the name, or it would delete this one.
    WriteFile(backup->Path, "someone else's");
    EXPECT_FALSE(detail::RemoveBackup(source, *backup));
    EXPECT_EQ(ReadFile(backup->Path), "someone else's");
    fs::remove(backup->Path);
    fs::rename(dir / "moved", backup->Path);
    // With the real copy back under its name the same call succeeds, so the refusal above was due
    // to the swapped file and not to the rename.
    EXPECT_TRUE(detail::RemoveBackup(source, *backup));
    EXPECT_FALSE(fs::exists(backup->Path));
}

TEST(MoveToFreeName, SkipsTakenNamesIntoTheFolderOpenedFirst) {
    TempDir dir;
    fs::create_directories(dir / "out");
    WriteFile(dir / "out/n1", "taken");
    // A folder that is not empty is a taken name too, not an error that ends the search. With n1 a
    // file and n2 a folder, the move must settle on n3.
    fs::create_directories(dir / "out/n2/inside");
    // Opened before the path is redirected below. The descriptor keeps pointing at the same folder
    // after it becomes out.old.
    auto out = OpenFolderOnce(dir / "out");
    ASSERT_TRUE(out) << out.message();
    auto workspace = Workspace::Create(out->Fd.get(), out->Path);
    ASSERT_TRUE(workspace) << workspace.message();
    WriteFile(workspace->PathOf("t1"), "one");
    // The folder's path now leads elsewhere: the name is taken in the folder opened.
    fs::rename(dir / "out", dir / "out.old");
    fs::create_directories(dir / "elsewhere");
    fs::create_symlink(dir / "elsewhere", dir / "out");

    const auto name = [](int n) { return "n" + std::to_string(n); };
    auto moved = MoveToFreeName(*workspace, "t1", *out, name);
    ASSERT_TRUE(moved) << moved.message();
    EXPECT_EQ(*moved, "n3");
    EXPECT_EQ(ReadFile(dir / "out.old/n3"), "one");
    EXPECT_EQ(ReadFile(dir / "out.old/n1"), "taken");
    EXPECT_TRUE(namesIn(dir / "elsewhere").empty());

    WriteFile(workspace->PathOf("t2"), "two");
    // One byte over the usual limit of 255 for a name. The callback returns the same name for
    // every number, so an error other than "taken" has to end the search, or it would go on
    // without a result.
    const std::string tooLong(256, 'x');
    auto failed = MoveToFreeName(*workspace, "t2", *out, [&](int) { return tooLong; });
    ASSERT_FALSE(failed);
    // The message gives the folder's path as it was when opened, "out", although the folder is
    // called out.old by now.
    EXPECT_EQ(failed.message(), "rename " + dir / "out/" + tooLong + ": " + std::strerror(ENAMETOOLONG));
}

TEST(ReplaceSource, OneNameReplacedWholeHardLinksWrittenThrough) {
    // The original is 1000 bytes. The 5-byte content shows that no old tail stays behind when the
    // file is written through, and the 200000-byte one that a longer file arrives complete.
    for (const std::string& cleaned : {std::string("short"), std::string(200000, 'c')}) {
        for (const bool hardLinked : {false, true}) {
            SCOPED_TRACE(std::to_string(cleaned.size()) + (hardLinked ? " hard-linked" : " one name"));
            TempDir dir;
            const auto path = dir / "X.jpg";
            WriteFile(path, std::string(1000, 'o'));
            ::chmod(path.c_str(), 0604);
            // The length 4 leaves out the terminating zero, so the value is stored as four bare
            // characters.
            ASSERT_EQ(::setxattr(path.c_str(), "user.nimbrel-test", "kept", 4, 0), 0) << std::strerror(errno);
            if (hardLinked) {
                fs::create_directories(dir / "elsewhere");
                ASSERT_EQ(::link(path.c_str(), (dir / "elsewhere/Y.jpg").c_str()), 0);
            }
            const auto before = statOf(path);
            const auto source = openSource(path);
            const auto workspace = workspaceWith(source, cleaned);

            ASSERT_TRUE(ReplaceSource(source, workspace, "c.jpg"));
            EXPECT_EQ(ReadFile(path), cleaned);
            const auto after = statOf(path);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_uid, before.st_uid);
            // getxattr adds no terminator. The zeroed buffer is longer than the value, which makes
            // the string conversion below end in the right place.
            char value[8] = {};
            EXPECT_EQ(::getxattr(path.c_str(), "user.nimbrel-test", value, sizeof value), 4);
            EXPECT_EQ(std::string(value), "kept");
            if (hardLinked) {
                // Checked for hard links only: there the same inode must be kept so that Y.jpg
                // sees the new content. A file with one name is replaced whole and may get a new
                // inode.
                EXPECT_EQ(after.st_ino, before.st_ino);
                EXPECT_EQ(after.st_nlink, 2u);
                EXPECT_EQ(ReadFile(dir / "elsewhere/Y.jpg"), cleaned);
            }
        }
    }
}

TEST(ReplaceSource, RefusesAFilePutInThePlaceMeanwhile) {
    for (const bool hardLinked : {false, true}) {
        SCOPED_TRACE(hardLinked ? "hard-linked" : "one name");
        TempDir dir;
        const auto path = dir / "X.jpg";
        WriteFile(path, "original");
        if (hardLinked) {
            ASSERT_EQ(::link(path.c_str(), (dir / "Y.jpg").c_str()), 0);
        }
        const auto source = openSource(path);
        const auto workspace = workspaceWith(source, "cleaned");

        // Replaced by another file.
        WriteFile(dir / "other", "someone else's");
        // The handle still refers to the first file, while the path now leads to a different one.
        // Going ahead would destroy content that was never cleaned or backed up.
        fs::rename(dir / "other", path);
        auto replaced = ReplaceSource(source, workspace, "c.jpg");
        ASSERT_FALSE(replaced);
        EXPECT_EQ(replaced.Kind(), ErrorKind::Replaced);
        EXPECT_EQ(replaced.message(), path + ": the file was replaced while it was being cleaned");
        EXPECT_EQ(ReadFile(path), "someone else's");

        // Replaced by a link to a file elsewhere.
        WriteFile(dir / "victim", "precious");
        fs::remove(path);
        // Following this link would write the cleaned content into the victim. The refusal has to
        // leave both the target and the link as they are.
        fs::create_symlink(dir / "victim", path);
        auto linked = ReplaceSource(source, workspace, "c.jpg");
        ASSERT_FALSE(linked);
        EXPECT_EQ(linked.Kind(), ErrorKind::Replaced);
        EXPECT_EQ(linked.message(), path + ": the file was replaced while it was being cleaned");
        EXPECT_EQ(ReadFile(dir / "victim"), "precious");
        EXPECT_TRUE(fs::is_symlink(path));
    }
}

TEST(RestoreFromBackup, PutsTheOriginalBackThroughTheDescriptor) {
    TempDir dir;
    const auto path = dir / "X.jpg";
    WriteFile(path, std::string(5000, 'o'));
    ASSERT_EQ(::link(path.c_str(), (dir / "Y.jpg").c_str()), 0);
    const auto source = openSource(path);
    auto backup = backupOf(source);
    ASSERT_TRUE(backup) << backup.message();
    WriteFile(dir / "Y.jpg", "half written");  // the same inode, through its other name
    ASSERT_TRUE(RestoreFromBackup(source, *backup));
    EXPECT_EQ(ReadFile(path), std::string(5000, 'o'));
    // Both names still share one inode, so the content was written back into the file and not put
    // there by renaming the backup over it.
    EXPECT_EQ(statOf(path).st_ino, statOf(dir / "Y.jpg").st_ino);
}

TEST(Workspace, PrivateLockedAndGoneAfterwards) {
    TempDir dir;
    auto folder = OpenFolderOnce(dir.path().string());
    ASSERT_TRUE(folder) << folder.message();
    std::string made;
    {
        auto workspace = Workspace::Create(folder->Fd.get(), folder->Path);
        ASSERT_TRUE(workspace) << workspace.message();
        const auto names = namesIn(dir.path().string());
        ASSERT_EQ(names.size(), 1u);
        // The workspace's name is partly random, so its path is taken from the listing, where it
        // is the only entry.
        made = dir / names[0];
        EXPECT_EQ(names[0].rfind(".nbw-", 0), 0u);
        EXPECT_EQ(statOf(made).st_mode & 07777, 0700u);
        WriteFile(workspace->PathOf("w.tmp"), "written by ExifTool");
        EXPECT_EQ(ReadFile(made + "/w.tmp"), "written by ExifTool");
        // In use: a sweep of the folder leaves it alone.
        EXPECT_TRUE(detail::RemoveStaleTemporaries(*folder).empty());
        EXPECT_TRUE(fs::exists(made + "/w.tmp"));
    }
    // The workspace object went out of scope with the block above, and its folder and the file
    // inside went with it.
    EXPECT_TRUE(namesIn(dir.path().string()).empty());

    WriteFile(dir / "blocker", "a file, not a folder");
    auto blocked = OpenFolderOnce(dir / "blocker");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.Kind(), ErrorKind::Io);
    EXPECT_EQ(blocked.message(), "open " + dir / "blocker: " + std::strerror(ENOTDIR));
}

TEST(RemoveStaleTemporaries, TakesWhatNoLiveRunHoldsAndNothingElse) {
    TempDir dir;
    // Left by a killed run: a workspace with its files, an unfinished backup.
    fs::create_directories(dir / ".nbw-Ab3dE9");
    WriteFile(dir / ".nbw-Ab3dE9/w.tmp", "cleaned half");
    WriteFile(dir / ".nbw-Ab3dE9/s.jpg", "a copy of the original");
    WriteFile(dir / ".nbb-Zz09aa.tmp", "a copy of the original");
    // Held by a live run.
    WriteFile(dir / ".nbb-LiVe12.tmp", "being copied");
    // The descriptor stays open to the end of the test, and the lock with it. The file's name fits
    // the pattern, so only the lock keeps it from being swept.
    FileDescriptor held(::open((dir / ".nbb-LiVe12.tmp").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    // Not Nimbrel's, whatever they look like.
    WriteFile(dir / ".nbw-notours.txt", "the user's");
    // Near misses: a workspace is a folder named .nbw- and six characters, an unfinished backup a
    // file named .nbb-, six characters and .tmp. This one lacks the ending, and the next is one
    // character short.
    WriteFile(dir / ".nbb-Ab3dE9", "the user's");
    WriteFile(dir / ".nbw-Ab3dE", "the user's");
    fs::create_directories(dir / "photo.bak.jpg");
    WriteFile(dir / "victim", "precious");
    // The name fits the pattern of an unfinished backup in full, but it is a link, so neither it
    // nor its target may be touched.
    fs::create_symlink(dir / "victim", dir / ".nbb-L1nked.tmp");

    auto folder = OpenFolderOnce(dir.path().string());
    ASSERT_TRUE(folder) << folder.message();
    auto removed = detail::RemoveStaleTemporaries(*folder);
    // Sorted first because a folder listing comes in no fixed order.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{dir / ".nbb-Zz09aa.tmp", dir / ".nbw-Ab3dE9"}));
    EXPECT_EQ(namesIn(dir.path().string()),
              (std::vector<std::string>{".nbb-Ab3dE9", ".nbb-L1nked.tmp", ".nbb-LiVe12.tmp", ".nbw-Ab3dE",
                                        ".nbw-notours.txt", "photo.bak.jpg", "victim"}));
    EXPECT_EQ(ReadFile(dir / "victim"), "precious");
}

}  // namespace
}  // namespace nimbrel::cleaner
