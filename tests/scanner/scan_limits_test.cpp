// Paths and files that could hold an inspection forever or fill the memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "scanner/scan.hpp"
#include "support/test_support.hpp"

namespace nimbrel::scanner {
namespace {

using namespace nimbrel::testing;
namespace fs = std::filesystem;

TEST(ScanLimits, OnlyRegularFilesAreReadAfterFollowingLinks) {
    TempDir dir;
    fs::create_symlink("/dev/zero", dir / "z.jpg");
    ASSERT_EQ(::mkfifo((dir / "f.jpg").c_str(), 0600), 0);
    fs::create_directory(dir / "d.jpg");
    fs::create_symlink(dir / "d.jpg", dir / "to-folder.png");
    ASSERT_EQ(::mkfifo((dir / "f.txt").c_str(), 0600), 0);
    CopyFixture("photo.jpg", dir, "photo.jpg");
    fs::create_symlink(dir / "photo.jpg", dir / "link.jpg");

    // Notes every run, then reads for real.
    const auto fake = WriteScript(dir / "exiftool", "echo \"$*\" >> " + ShellQuote(dir / "calls") + "; exec " +
                                                        ShellQuote(ExifToolPath()) + " \"$@\"");
    const Engine engine = Engine{exiftool::Runner{fake}};
    for (const std::string name : {"z.jpg", "f.jpg", "d.jpg", "to-folder.png", "f.txt"}) {
        SCOPED_TRACE(name);
        const auto entry = engine.Scan(Context::Background(), "f1", dir / name);
        EXPECT_EQ(entry.Status, "error");
        EXPECT_EQ(entry.Error, "not a regular file");
        EXPECT_EQ(entry.Name, name);
        EXPECT_EQ(entry.Size, 0);
        EXPECT_FALSE(entry.Metadata.has_value());
    }
    EXPECT_FALSE(fs::exists(dir / "calls")) << "ExifTool never ran";

    const auto linked = engine.Scan(Context::Background(), "f2", dir / "link.jpg");
    EXPECT_EQ(linked.Status, "sensitive_metadata_found") << linked.Error;
    EXPECT_EQ(linked.Size, static_cast<int64_t>(fs::file_size(Fixture("photo.jpg"))));
}

TEST(ScanLimits, EndlessOutputIsAnErrorRow) {
    TempDir dir;
    const auto photo = CopyFixture("photo.jpg", dir, "a.jpg");
    const auto entry =
        Engine{exiftool::Runner{WriteScript(dir / "exiftool", "exec yes")}}.Scan(Context::Background(), "f1", photo);
    EXPECT_EQ(entry.Status, "error");
    EXPECT_EQ(entry.Error, "metadata too large");
    EXPECT_FALSE(entry.Metadata.has_value());
}

TEST(ScanLimits, TextThatInflatesPastTheCapIsAnErrorRow) {
    TempDir dir;
    // About 70 KB on disk; ExifTool's answer for it passes 64 MB.
    const auto png = dir / "bomb.png";
    WriteInflatingPng(png, 66);
    ASSERT_LT(fs::file_size(png), 100u * 1024);
    const auto entry = Engine{exiftool::Runner{ExifToolPath()}}.Scan(Context::Background(), "f1", png);
    EXPECT_EQ(entry.Status, "error");
    EXPECT_EQ(entry.Error, "metadata too large");
}

}  // namespace
}  // namespace nimbrel::scanner
