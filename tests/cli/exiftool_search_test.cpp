#include <filesystem>

#include "cli/cli_fixture.hpp"

namespace nimbrel::testing {
namespace {

class ExifToolSearch : public CliTest {};

// A copy of the program with no ExifTool beside it or in a tools folder
// above it finds the system's, from the fixed list: an exiftool that comes
// first on the program search path is never run, not even to ask its version.
TEST_F(ExifToolSearch, SystemCopyIsFoundAndThePathIsNeverSearched) {
    const std::string program = dir / "app/nimbrel-cli";
    fs::create_directories(dir / "app");
    fs::copy_file(NIMBREL_CLI_PATH, program);
    fs::permissions(program, fs::perms::owner_all);
    const std::string ran = dir / "path-exiftool-ran";
    fs::create_directories(dir / "path");
    WriteScript(dir / "path/exiftool", "echo \"$@\" >> " + ShellQuote(ran) + "\necho 99.99");

    CliOptions options;
    options.program = program;
    options.env["PATH"] = (dir / "path") + ":/usr/bin:/bin";
    const auto version = run({"--version"}, options);
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, "nimbrel-cli 1.0.1\nExifTool " + Capture("/usr/bin/exiftool -ver"));
    const auto inspected = run({"inspect", Fixture("photo.jpg")}, options);
    EXPECT_EQ(inspected.status, 0) << inspected.err;
    EXPECT_NE(inspected.out.find("sensitive_metadata_found"), std::string::npos) << inspected.out;
    EXPECT_FALSE(fs::exists(ran)) << ReadFile(ran);
}

// An ExifTool named by NIMBREL_EXIFTOOL_PATH that cannot be run: the version
// and every file read say where it is and why it did not start.
TEST_F(ExifToolSearch, AnExifToolThatCannotStartSaysWhy) {
    const std::string exiftool = dir / "exiftool";
    WriteFile(exiftool, "#!/bin/sh\necho 99.99\n");
    fs::permissions(exiftool, fs::perms::owner_read | fs::perms::owner_write);
    const std::string why = "could not start ExifTool at " + exiftool + ": Permission denied";
    CliOptions options;
    options.env["NIMBREL_EXIFTOOL_PATH"] = exiftool;
    const auto version = run({"--version"}, options);
    EXPECT_EQ(version.status, 2);
    EXPECT_EQ(version.err, "nimbrel-cli: ExifTool engine is not available: " + why + "\n");
    const auto inspected = run({"inspect", Fixture("photo.jpg")}, options);
    EXPECT_EQ(inspected.status, 1);
    EXPECT_NE(inspected.out.find("    error: " + why + "\n"), std::string::npos) << inspected.out;
}

}  // namespace
}  // namespace nimbrel::testing
