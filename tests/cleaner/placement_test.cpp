#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/new_file.hpp"
#include "clean_helpers.hpp"
#include "cleaner/placement.hpp"

namespace nimbrel::cleaner {
namespace {

using detail::MakeBackup;
using detail::MoveToFreeName;
using detail::WriteBack;
using detail::WriteTemporary;
using namespace nimbrel::cleaner::testing;
namespace fs = std::filesystem;

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

Result<std::string> backupOf(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return MakeBackup(fd.get(), statOf(path), path);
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

    auto backup = backupOf(path);
    ASSERT_TRUE(backup) << backup.message();
    EXPECT_EQ(*backup, dir / "X.bak(4).jpg");
    EXPECT_EQ(ReadFile(*backup), "original bytes");
    EXPECT_EQ(statOf(*backup).st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(dir / "X.bak.jpg"), "older backup");
    EXPECT_EQ(ReadFile(dir / "victim"), "precious");
    EXPECT_FALSE(fs::exists(dir / "victim-new"));
    EXPECT_EQ(namesIn(dir.path().string()), (std::vector<std::string>{"X.bak(2).jpg", "X.bak(3).jpg", "X.bak(4).jpg",
                                                                      "X.bak.jpg", "X.jpg", "victim"}));
}

TEST(MoveToFreeName, SkipsTakenNamesAndReportsOtherFailures) {
    TempDir dir;
    WriteFile(dir / "t1", "one");
    WriteFile(dir / "n1", "taken");
    fs::create_directories(dir / "n2/inside");
    const auto name = [&](int n) { return dir / ("n" + std::to_string(n)); };
    auto moved = MoveToFreeName(dir / "t1", name);
    ASSERT_TRUE(moved) << moved.message();
    EXPECT_EQ(*moved, dir / "n3");
    EXPECT_EQ(ReadFile(dir / "n3"), "one");
    EXPECT_EQ(ReadFile(dir / "n1"), "taken");

    WriteFile(dir / "t2", "two");
    const std::string tooLong = dir / std::string(256, 'x');
    auto failed = MoveToFreeName(dir / "t2", [&](int) { return tooLong; });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.message(), "rename " + dir / "t2" + " " + tooLong + ": " + std::strerror(ENAMETOOLONG));
    EXPECT_EQ(ReadFile(dir / "t2"), "two") << "the caller decides what becomes of the temporary";
}

TEST(WriteBack, KeepsTheInodeAndEveryHardLink) {
    for (const std::string& cleaned : {std::string("short"), std::string(200000, 'c')}) {
        SCOPED_TRACE(cleaned.size());
        TempDir dir;
        const auto path = dir / "X.jpg";
        WriteFile(path, std::string(1000, 'o'));
        ::chmod(path.c_str(), 0604);
        fs::create_directories(dir / "elsewhere");
        ASSERT_EQ(::link(path.c_str(), (dir / "elsewhere/Y.jpg").c_str()), 0);
        WriteFile(dir / "cleaned", cleaned);
        const auto before = statOf(path);

        ASSERT_TRUE(WriteBack(dir / "cleaned", path, before));
        EXPECT_EQ(ReadFile(path), cleaned);
        EXPECT_EQ(ReadFile(dir / "elsewhere/Y.jpg"), cleaned);
        const auto after = statOf(path);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

TEST(WriteBack, RefusesAFilePutInThePlaceMeanwhile) {
    TempDir dir;
    const auto path = dir / "X.jpg";
    WriteFile(path, "original");
    WriteFile(dir / "cleaned", "cleaned");
    const auto before = statOf(path);

    // Replaced by another file.
    WriteFile(dir / "other", "someone else's");
    fs::rename(dir / "other", path);
    auto replaced = WriteBack(dir / "cleaned", path, before);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.message(), "open " + path + ": the file was replaced while it was being cleaned");
    EXPECT_EQ(ReadFile(path), "someone else's");

    // Replaced by a link to a file elsewhere.
    WriteFile(dir / "victim", "precious");
    fs::remove(path);
    fs::create_symlink(dir / "victim", path);
    auto linked = WriteBack(dir / "cleaned", path, statOf(dir / "victim"));
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.message(), "open " + path + ": " + std::strerror(ELOOP));
    EXPECT_EQ(ReadFile(dir / "victim"), "precious");
}

TEST(WriteTemporary, PrivateAndGoneAfterwards) {
    TempDir dir;
    std::string folder;
    {
        auto temp = WriteTemporary::Create(dir.path().string());
        ASSERT_TRUE(temp) << temp.message();
        folder = fs::path(temp->path()).parent_path();
        EXPECT_EQ(fs::path(folder).parent_path(), dir.path());
        EXPECT_EQ(statOf(folder).st_mode & 07777, 0700u);
        EXPECT_LE(fs::path(temp->path()).filename().string().size() + fs::path(folder).filename().string().size(), 16u);
        WriteFile(temp->path(), "written by ExifTool");
    }
    EXPECT_TRUE(namesIn(dir.path().string()).empty());

    auto failed = WriteTemporary::Create(dir / "missing");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.message(), "mkdir " + dir / "missing/.nbw-XXXXXX: " + std::strerror(ENOENT));
}

}  // namespace
}  // namespace nimbrel::cleaner
