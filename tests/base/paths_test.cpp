/*
 * Checks the path helpers in two groups. The first works on text alone: splitting a path into
 * parent, base name and extension, joining a name to a folder, and tidying a path without asking
 * the disk. The second makes real folders under a temporary one and looks at the result with stat,
 * including the mode and the error for a file that stands in the way.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/paths.hpp"
#include "support/test_support.hpp"

namespace nimbrel {
namespace {

using namespace nimbrel::testing;

// The cases where the helpers differ from a plain rfind: roots, doubled and
// trailing separators, dots in folder names, names that start with a dot.
TEST(Paths, ElementsOfAPath) {
    // A trailing separator is skipped for the parent and the base name, but leaves no extension:
    // "/p/a.webp/" has the base "a.webp" and the extension "". A leading dot counts, so ".hidden"
    // is all extension, and a backslash is an ordinary character.
    struct Case {
        std::string path, parent, base, ext;
    } cases[] = {
        {"a.jpg", ".", "a.jpg", ".jpg"},
        {"/a.jpg", "/", "a.jpg", ".jpg"},
        {"/p/IMG.JPG", "/p", "IMG.JPG", ".JPG"},
        {"/p/a.tar.gz", "/p", "a.tar.gz", ".gz"},
        {"/home/.hidden", "/home", ".hidden", ".hidden"},
        {"/my.folder/notes", "/my.folder", "notes", ""},
        {"/p/name.", "/p", "name.", "."},
        {"a//b.png", "a", "b.png", ".png"},
        {"//a", "/", "a", ""},
        {"a/b/", "a", "b", ""},
        {"/p/a.webp/", "/p", "a.webp", ""},
        {"/", "/", "/", ""},
        {"//", "/", "/", ""},
        {"", ".", "", ""},
        {"./x.pdf", ".", "x.pdf", ".pdf"},
        {"a\\b.c\\d", ".", "a\\b.c\\d", ".c\\d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParentFolder(c.path), c.parent) << '"' << c.path << '"';
        EXPECT_EQ(BaseName(c.path), c.base) << '"' << c.path << '"';
        EXPECT_EQ(Extension(c.path), c.ext) << '"' << c.path << '"';
    }
}

TEST(Paths, LowerExtensionMatchesKnownTypes) {
    EXPECT_EQ(LowerExtension("/P/IMG.JPG"), ".jpg");
    EXPECT_EQ(LowerExtension("Report.Docx"), ".docx");
    // The dot belongs to the folder, not to the last element.
    EXPECT_EQ(LowerExtension("/X.JPG/notes"), "");
    // Lowercasing goes beyond ASCII; a bytewise ASCII version would leave É as it is.
    EXPECT_EQ(LowerExtension("photo.ÉTÉ"), ".été");
}

TEST(Paths, JoinKeepsTheFolderAsWritten) {
    // A separator is added only when the folder is not empty and does not end in one. Nothing is
    // tidied: if sub is a link, "sub/.." may be a different place from "dir".
    struct Case {
        std::string folder, name, want;
    } cases[] = {
        {"dir", "a.jpg", "dir/a.jpg"},
        {"dir/", "a.jpg", "dir/a.jpg"},
        {"/", "a.jpg", "/a.jpg"},
        {"", "a.jpg", "a.jpg"},
        {"dir/./sub/..", "a.jpg", "dir/./sub/../a.jpg"},
        {"dir//", "a.jpg", "dir//a.jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(JoinPath(c.folder, c.name), c.want) << c.folder << " + " << c.name;
}

TEST(Paths, CleanIsLexical) {
    // In "a/b/../../.." the first two ".." cancel b and a, and the third has nothing left to
    // cancel, so it stays. After a root it is dropped, because the root has no parent: "/../a"
    // becomes "/a".
    struct Case {
        std::string path, want;
    } cases[] = {
        {"", "."},       {".", "."},    {"./", "."},      {"a//b/./c/", "a/b/c"},
        {"a/../b", "b"}, {"a/..", "."}, {"../a", "../a"}, {"../../a/..", "../.."},
        {"/../a", "/a"}, {"/", "/"},    {"//x//", "/x"},  {"a/b/../../..", ".."},
    };
    for (const auto& c : cases) EXPECT_EQ(CleanPath(c.path), c.want) << '"' << c.path << '"';
}

// Follows links, and gives false for a path that does not exist.
bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(CreateFolders, MakesEveryMissingParent) {
    TempDir dir;
    // "a/b/c" comes twice, so the second time each folder is already there.
    for (const std::string rel : {"a/b/c", "d//e/", "a/b/c"}) {
        EXPECT_TRUE(CreateFolders(dir / rel).ok()) << rel;
        EXPECT_TRUE(isFolder(dir / rel)) << rel;
    }
    EXPECT_TRUE(CreateFolders(dir.path().string()).ok()) << "an existing folder is success";
}

TEST(CreateFolders, AppliesTheModeToEveryFolderItMakes) {
    TempDir dir;
    // Cleared so that 0750 arrives unfiltered; under a umask of 077 the folders would come out as
    // 0700.
    const mode_t mask = ::umask(0);
    ASSERT_TRUE(CreateFolders(dir / "x/y", 0750).ok());
    ::umask(mask);
    // The parent made on the way must get the mode too, not just the last folder.
    for (const std::string rel : {"x", "x/y"}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir / rel).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0750u) << rel;
    }
}

TEST(CreateFolders, FailureNamesTheElementInTheWay) {
    TempDir dir;
    WriteFile(dir / "file", "x");
    // The name exists but is a file, so the reason given is ENOTDIR, where a bare mkdir would
    // report EEXIST.
    const auto atFile = CreateFolders(dir / "file");
    ASSERT_FALSE(atFile.ok());
    EXPECT_EQ(atFile.Kind(), ErrorKind::Io);
    EXPECT_EQ(atFile.message(), "mkdir " + dir / "file" + ": " + std::strerror(ENOTDIR));
    const auto below = CreateFolders(dir / "file/sub/deeper");
    ASSERT_FALSE(below.ok());
    // The message names the file that blocks the way, not the deeper path asked for.
    EXPECT_EQ(below.message(), "mkdir " + dir / "file" + ": " + std::strerror(ENOTDIR));
    EXPECT_FALSE(isFolder(dir / "file/sub"));
}

}  // namespace
}  // namespace nimbrel
