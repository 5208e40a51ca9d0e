// Sources that could hold a clean forever, hung writes, and answers too large to keep.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>

#include "clean_helpers.hpp"

namespace nimbrel::cleaner {
namespace {

using detail::PathExists;
using namespace nimbrel::cleaner::testing;
namespace fs = std::filesystem;

// The record says the path was a normal photo, so the engine has to look at the file again when it
// cleans and not rely on the inspection.
TEST(CleanLimits, ASourceThatIsNoLongerARegularFileIsRefused) {
    struct Case {
        std::string name;
        std::function<void(const std::string&)> replace;
    } cases[] = {
        {"link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
        {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"folder", [](const std::string& p) { fs::create_directory(p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto fake =
            WriteScript(dir / "fake-exiftool", "echo \"$*\" >> " + ShellQuote(dir / "calls") + "; exit 9");
        const auto path = CopyFixture("photo.jpg", dir, "X.jpg");
        const auto entry = queued(path);
        // Swapped after its inspection.
        fs::remove(path);
        c.replace(path);
        // Listed after the swap, so the link, FIFO or folder now at X.jpg belongs to the expected
        // names.
        const auto before = namesIn(dir.path().string());
        for (const auto& request : {copyRequest(dir / "out"), inPlaceRequest()}) {
            const auto result = cleanSingle(engineWith(fake), request, entry);
            // Copy and in-place requests give this same bare message, with nothing added about the
            // file being unchanged.
            EXPECT_EQ(result.Error, "not a regular file");
            EXPECT_FALSE(result.Success);
            EXPECT_EQ(result.OutputPath, "");
            EXPECT_EQ(result.BackupPath, "");
            EXPECT_FALSE(result.Inspection);
        }
        EXPECT_FALSE(PathExists(dir / "calls")) << "ExifTool never ran";
        // The copy request may have made this folder. Removing a folder that is not empty throws,
        // so a leftover copy or temporary would fail the test here.
        fs::remove(dir / "out");
        EXPECT_EQ(namesIn(dir.path().string()), before) << "no backup, copy or temporary";
    }
}

TEST(CleanLimits, AHungWriteIsKilledAndReportedAsTimedOut) {
    TempDir dir;
    // Writes hang; reads go to the real ExifTool.
    const auto fake = WriteScript(dir / "fake-exiftool", R"(case " $* " in *" -o "*|*" -overwrite_original "*)
  exec sleep 600;;
esac
exec )" + ShellQuote(ExifToolPath()) + " \"$@\"");
    // The script treats a call with -o or -overwrite_original as a write. Its exec turns the shell
    // into the sleep itself, so the process the runner started is the one that hangs.
    auto writer = exiftool::Runner{fake};
    writer.Limits.Base = std::chrono::seconds(1);
    // With no allowance for size, the limit is 1 s for any file, which fixes the "after 1 s" in
    // the messages below.
    writer.Limits.PerMegabyte = {};
    // Inspections keep the default limits, so a slow machine cannot fail them.
    const Engine engine = Engine{scanner::Engine{exiftool::Runner{fake}}, writer};
    fs::create_directories(dir / "copy");
    fs::create_directories(dir / "in-place");
    const auto toCopy = queued(CopyFixture("photo.jpg", dir, "copy/X.jpg"));
    const auto inPlace = queued(CopyFixture("photo.jpg", dir, "in-place/X.jpg"));

    // The two cleans work on separate folders and run at the same time, so their time limits
    // overlap.
    auto copied = std::async(std::launch::async, [&] { return cleanSingle(engine, copyRequest(dir / "out"), toCopy); });
    auto replaced = std::async(std::launch::async, [&] { return cleanSingle(engine, inPlaceRequest(), inPlace); });
    const auto copyResult = copied.get();
    const auto inPlaceResult = replaced.get();

    EXPECT_EQ(copyResult.Error, "exiftool timed out after 1 s");
    EXPECT_FALSE(copyResult.Success);
    EXPECT_TRUE(namesIn(dir / "out").empty()) << "no copy and no temporary";

    // The in-place message adds that the file is unchanged, and the checks below hold it to that:
    // same bytes, and no backup left or reported.
    EXPECT_EQ(inPlaceResult.Error, "exiftool timed out after 1 s; the file was left unchanged");
    EXPECT_FALSE(inPlaceResult.Success);
    EXPECT_EQ(inPlaceResult.BackupPath, "");
    EXPECT_EQ(ReadFile(dir / "in-place/X.jpg"), ReadFile(Fixture("photo.jpg")));
    EXPECT_EQ(namesIn(dir / "in-place"), std::vector<std::string>{"X.jpg"}) << "no backup and no temporary";
    EXPECT_FALSE(inPlaceResult.Inspection) << "the queue's record still describes the file";
}

TEST(CleanLimits, ACleanedFileTooLargeToReadFailsItsVerification) {
    TempDir dir;
    const auto png = dir / "bomb.png";
    WriteInflatingPng(png, 66);
    // The record is filled in by hand, so the first inspection of this file is the one that
    // verifies the copy.
    auto entry = std::make_shared<FileEntry>();
    entry->Id = "f1";
    entry->Path = png;
    entry->Name = "bomb.png";
    entry->Ext = ".png";
    const auto result = cleanSingle(realEngine(), copyRequest(dir / "out"), entry);
    EXPECT_FALSE(result.Success);
    // The removal itself ran and the check afterwards failed, so the copy must not stay: no output
    // path is reported and the folder is empty.
    EXPECT_EQ(result.Error, kVerifyPrefix + "metadata too large; the file was left unchanged");
    EXPECT_EQ(result.OutputPath, "");
    EXPECT_FALSE(result.Inspection);
    EXPECT_TRUE(namesIn(dir / "out").empty()) << "nothing under the clean name";
}

}  // namespace
}  // namespace nimbrel::cleaner
