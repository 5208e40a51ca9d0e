/*
 * Checks the order in which the ExifTool executable is looked for: the environment variable, the
 * folder bundled beside the program, tools folders from there upwards, then the system paths.
 * LocateFromExecutable takes the program's path, the variable's value and the system list as
 * arguments, so each test can build its own tree in a TempDir. Locate is tried once, with the real
 * process and its environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "exiftool/locate.hpp"
#include "support/test_support.hpp"

namespace nimbrel::exiftool {
namespace {

using testing::TempDir;
using testing::WriteFile;

const char* kNotFound =
    "exiftool executable not found; expected it bundled next to the application in an \"exiftool\" folder";

// Creates the parent folders too. The content does not matter, as no test here runs the file.
void touch(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, "#!/bin/sh\n");
}

TEST(Locate, VariableAloneDecidesWhenSet) {
    TempDir dir;
    // The program itself is not created: the search works from its path alone.
    const std::string exe = dir / "app/bin/nimbrel";
    touch(dir / "app/bin/exiftool/exiftool");
    touch(dir / "custom/exiftool");

    EXPECT_EQ(detail::LocateFromExecutable(exe, dir / "custom/exiftool", {}).value(), dir / "custom/exiftool");
    EXPECT_EQ(detail::LocateFromExecutable(exe, "exiftool", {}).message(),
              "NIMBREL_EXIFTOOL_PATH must be an absolute path");
    // A folder at the path is refused just like a path where nothing exists.
    EXPECT_EQ(detail::LocateFromExecutable(exe, dir / "custom", {}).message(),
              "NIMBREL_EXIFTOOL_PATH is set but does not point to a file: " + (dir / "custom"));
    // A bundled copy exists, yet a wrong variable ends the search with an error.
    EXPECT_EQ(detail::LocateFromExecutable(exe, dir / "missing", {"/usr/bin/exiftool"}).message(),
              "NIMBREL_EXIFTOOL_PATH is set but does not point to a file: " + (dir / "missing"));
    // Empty counts as unset: the bundled copy is found.
    EXPECT_EQ(detail::LocateFromExecutable(exe, "", {}).value(), dir / "app/bin/exiftool/exiftool");
}

TEST(Locate, BundledFolderWinsOverToolsFolder) {
    TempDir dir;
    touch(dir / "bin/exiftool/exiftool");
    touch(dir / "bin/tools/exiftool/exiftool");
    EXPECT_EQ(detail::LocateFromExecutable(dir / "bin/nimbrel", "", {}).value(), dir / "bin/exiftool/exiftool");
}

TEST(Locate, UpwardSearchTriesEightFolders) {
    TempDir dir;
    // The search starts in l8, the executable's own folder, so its eighth and last try is l1.
    const std::string deep = dir / "l1/l2/l3/l4/l5/l6/l7/l8";
    std::filesystem::create_directories(deep);
    // Seven levels above the executable's folder: found.
    touch(dir / "l1/tools/exiftool/exiftool");
    EXPECT_EQ(detail::LocateFromExecutable(deep + "/nimbrel", "", {}).value(), dir / "l1/tools/exiftool/exiftool");
    // Eight levels above: not found, and the system paths come last.
    std::filesystem::remove_all(dir / "l1/tools");
    // Here dir would be the ninth folder, one past the limit.
    touch(dir / "tools/exiftool/exiftool");
    EXPECT_EQ(detail::LocateFromExecutable(deep + "/nimbrel", "", {}).message(), kNotFound);
    touch(dir / "system/exiftool");
    // System paths are tried in turn, and the absent first one is passed over.
    EXPECT_EQ(detail::LocateFromExecutable(deep + "/nimbrel", "", {dir / "nowhere", dir / "system/exiftool"}).value(),
              dir / "system/exiftool");
}

TEST(Locate, StopsAtTheRoot) {
    // The parent of / is / itself, so the climb has to notice the root and end there.
    EXPECT_EQ(detail::LocateFromExecutable("/nimbrel-test-bin/nimbrel", "", {}).message(), kNotFound);
}

TEST(Locate, BuildTreeFindsTheLinkedExifTool) {
    // Left over from the caller's environment, the variable would decide alone.
    unsetenv(kPathVariable);
    auto found = Locate();
    ASSERT_TRUE(found.ok()) << found.message();
    EXPECT_EQ(found.value(), testing::ExifToolPath());
}

}  // namespace
}  // namespace nimbrel::exiftool
