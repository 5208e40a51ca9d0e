/*
 * Checks the paths a clean would write to: the output name, made from a source, a folder and a
 * suffix, and the backup name beside the source. Tables of plain strings cover how names are split
 * and folders tidied, and most of those sources need not exist. The collision tests put real files
 * in a temporary folder and ask again after each one, since the answer depends on what is on disk
 * at that moment. The last test pins down what counts as a taken name.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "cleaner/filename.hpp"
#include "support/test_support.hpp"

namespace nimbrel::cleaner {
namespace {

using detail::PathExists;
using namespace nimbrel::testing;
namespace fs = std::filesystem;

// Makes the missing parent folders first, so a test can name a file in a folder that does not
// exist yet.
void touch(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    WriteFile(path, "x");
}

// Only the last extension is split off, so report.final.pdf becomes report.final_clean.pdf. A name
// that is just a dot and a word counts as all extension, which puts the suffix in front:
// _clean.profile. Relative results are looked up from the working directory, so a file already
// named a_clean.jpg there would change the answer.
TEST(OutputPath, Names) {
    TempDir dir;
    const std::string out = dir / "out";
    struct Case {
        std::string source, folder, suffix, want;
    } cases[] = {
        {"/photos/IMG_0001.JPG", out, "_clean", out + "/IMG_0001_clean.JPG"},
        {"/docs/report.final.pdf", out, "_clean", out + "/report.final_clean.pdf"},
        {"/my.folder/notes", out, "_clean", out + "/notes_clean"},
        {"/home/.profile", out, "_clean", out + "/_clean.profile"},
        {"relative/a.b.c.tiff", out, "", out + "/a.b.c.tiff"},
        {"/p/a.jpg", out + "//sub/./deeper/../", "-x", out + "/sub/a-x.jpg"},
        {"/p/a.jpg", "", "_clean", "a_clean.jpg"},
        {"/p/a.jpg", "./rel//dir/", "_c", "rel/dir/a_c.jpg"},
        {"/p/a.jpg", "rel/..", "_c", "a_c.jpg"},
        {"/p/a.jpg", "/", "_c", "/a_c.jpg"},
        {"/p/a.webp/", out, "_c", out + "/a.webp_c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutputPath(c.source, c.folder, c.suffix), c.want) << c.source << " in " << c.folder;
}

TEST(OutputPath, CollisionsAreNumberedFromTwo) {
    TempDir dir;
    const std::string out = dir / "out";
    const std::string source = "/photos/IMG_0001.JPG";
    touch(out + "/IMG_0001_clean.JPG");
    EXPECT_EQ(OutputPath(source, out, "_clean"), out + "/IMG_0001_clean (2).JPG");
    touch(out + "/IMG_0001_clean (2).JPG");
    EXPECT_EQ(OutputPath(source, out, "_clean"), out + "/IMG_0001_clean (3).JPG");
    // A free gap is taken even when later numbers exist.
    touch(out + "/IMG_0001_clean (4).JPG");
    // Numbers 2 and 4 are taken here, so 3 is the first free one.
    EXPECT_EQ(OutputPath(source, out, "_clean"), out + "/IMG_0001_clean (3).JPG");
    // Letter case is the source's: another case of the name is another file.
    EXPECT_EQ(OutputPath("/photos/IMG_0001.jpg", out, "_clean"), out + "/IMG_0001_clean.jpg");
    // An existing folder takes a name as a file does.
    fs::create_directories(out + "/notes_clean");
    EXPECT_EQ(OutputPath("/x/notes", out, "_clean"), out + "/notes_clean (2)");
}

// With an empty suffix and the source's own folder, the first candidate is the source's own path,
// so the result has to move on to a number.
TEST(OutputPath, NeverTheSourceItself) {
    TempDir dir;
    const std::string source = dir / "a.jpg";
    touch(source);
    EXPECT_EQ(OutputPath(source, dir.path().string(), ""), dir / "a (2).jpg");
    EXPECT_EQ(OutputPath(source, dir.path().string() + "/./", ""), dir / "a (2).jpg");
    touch(dir / "a (2).jpg");
    EXPECT_EQ(OutputPath(source, dir.path().string(), ""), dir / "a (3).jpg");
}

TEST(BackupPath, BesideTheSource) {
    TempDir dir;
    struct Case {
        std::string source, want;
    } cases[] = {
        {dir / "IMG_0001.JPG", dir / "IMG_0001.bak.JPG"},
        {dir / ".profile", dir / ".bak.profile"},
        {dir / "report.final.pdf", dir / "report.final.bak.pdf"},
        {dir / "noext", dir / "noext.bak"},
        {dir.path().string() + "//sub/./x.jpg", dir / "sub/x.bak.jpg"},
        {dir.path().string() + "/sub/../x.jpg", dir / "x.bak.jpg"},
        {"nimbrel-no-such-file.jpg", "nimbrel-no-such-file.bak.jpg"},
        {"./nimbrel-no-such-file.jpg", "nimbrel-no-such-file.bak.jpg"},
        {"rel/nimbrel-no-such-file.jpg", "rel/nimbrel-no-such-file.bak.jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(BackupPath(c.source), c.want) << c.source;
}

// The number follows .bak with no space, unlike the " (2)" of output names.
TEST(BackupPath, CollisionsAreNumberedFromTwo) {
    TempDir dir;
    const std::string source = dir / "IMG_0001.JPG";
    touch(source);
    touch(dir / "IMG_0001.bak.JPG");
    EXPECT_EQ(BackupPath(source), dir / "IMG_0001.bak(2).JPG");
    touch(dir / "IMG_0001.bak(2).JPG");
    EXPECT_EQ(BackupPath(source), dir / "IMG_0001.bak(3).JPG");
}

TEST(OutputPath, PathExists) {
    TempDir dir;
    touch(dir / "file");
    // The link's target is never created, so following the link finds nothing and the name counts
    // as free.
    fs::create_symlink(dir / "gone", dir / "dangling");
    EXPECT_TRUE(PathExists(dir / "file"));
    EXPECT_TRUE(PathExists(dir.path().string()));
    EXPECT_FALSE(PathExists(dir / "missing"));
    EXPECT_FALSE(PathExists(dir / "file/child")) << "a failed status query counts as free";
    EXPECT_FALSE(PathExists(dir / "dangling"));
    EXPECT_FALSE(PathExists(""));
}

}  // namespace
}  // namespace nimbrel::cleaner
