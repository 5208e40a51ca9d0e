// Paths and files that could hold an inspection forever or fill the memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "exiftool/pool.hpp"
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

TEST(ScanLimits, TextThatInflatesPastTheMemoryLimitFailsAndTheNextFileReads) {
    TempDir dir;
    // Under a megabyte on disk; Perl needs several times its 800 MB of text.
    const auto png = dir / "bomb.png";
    WriteInflatingPng(png, 800);
    ASSERT_LT(fs::file_size(png), 1024u * 1024);
    exiftool::Runner pooled{ExifToolPath()};
    pooled.Processes = std::make_shared<exiftool::Pool>(ExifToolPath(), 1);
    for (const auto& runner : {exiftool::Runner{ExifToolPath()}, pooled}) {
        SCOPED_TRACE(runner.Processes ? "persistent process" : "process of its own");
        // ExifTool itself ran out of memory (Perl said "Out of memory!"):
        // without the limit it would read on, and only the output cap would
        // stop it, gigabytes later.
        const auto run = runner.ReadJson(Context::Background(), png);
        ASSERT_FALSE(run.ok());
        EXPECT_EQ(run.Kind(), ErrorKind::OutOfMemory) << run.message();

        const Engine engine{runner};
        const auto entry = engine.Scan(Context::Background(), "f1", png);
        EXPECT_EQ(entry.Status, "error");
        EXPECT_EQ(entry.Error, "metadata too large");
        EXPECT_FALSE(entry.Metadata.has_value());
        const auto next = engine.Scan(Context::Background(), "f2", Fixture("photo.jpg"));
        EXPECT_EQ(next.Status, "sensitive_metadata_found") << next.Error;
    }
    // One process for each bomb, and the one that read the photo.
    EXPECT_EQ(pooled.Processes->Started(), 3);
}

}  // namespace
}  // namespace nimbrel::scanner
