#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "cli/cli_fixture.hpp"

namespace nimbrel::testing {
namespace {

using nlohmann::json;

class Report : public CliTest {};

TEST_F(Report, CsvIsWrittenToTheNamedFileWithFullPathsThroughout) {
    const std::string jpg = CopyFixture("photo.jpg", dir, "in/b.jpg");
    const std::string corrupt = CopyFixture("corrupt.jpg", dir, "in/a.jpg");
    fs::create_directories(dir.path() / "reports");
    CliOptions options;
    options.cwd = dir.path().string();
    const auto result = run({"report", "--csv", "reports/meta.csv", "./in/"}, options);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, dir / "reports/meta.csv" + "\n");

    const auto lines = Lines(ReadFile(dir / "reports/meta.csv"));
    ASSERT_EQ(lines.size(), 1u + 1u + 61u);  // header, the corrupt file's row, one row per tag of the photo
    EXPECT_EQ(lines[0], "File,Status,Group,Tag,Category,Sensitive,Value,Inspection error,Cleaning error");
    EXPECT_EQ(
        lines[1],
        corrupt +
            ",error,,,,,,The file is damaged or is not the type its name says (ExifTool: File format error).,");  // sorted
                                                                                                                  // by
                                                                                                                  // name:
                                                                                                                  // a.jpg
                                                                                                                  // first
    EXPECT_EQ(lines[2].rfind(jpg + ",sensitive_metadata_found,", 0), 0u) << lines[2];
}

TEST_F(Report, JsonIsThePrivacyReport) {
    const std::string png = CopyFixture("other-only.png", dir, "z.png");
    const std::string pdf = CopyFixture("doc.pdf", dir, "a.pdf");
    const auto result = run({"report", "--json", dir / "privacy.json", png, pdf});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, dir / "privacy.json" + "\n");

    const json report = json::parse(ReadFile(dir / "privacy.json"));
    EXPECT_TRUE(report["generatedAt"].is_string());
    EXPECT_EQ(report["fileCount"], 2);
    ASSERT_EQ(report["files"].size(), 2u);
    EXPECT_EQ(report["files"][0]["path"], pdf);
    EXPECT_EQ(report["files"][0]["metadataCount"], 24);
    EXPECT_EQ(report["files"][0]["sensitiveCategories"],
              json::array({"gps", "author", "software", "comments", "timestamps"}));
    EXPECT_EQ(report["files"][1]["path"], png);
    EXPECT_EQ(report["files"][1]["status"], "metadata_found");
    EXPECT_TRUE(report["files"][1]["sensitiveCategories"].is_null());
}

TEST_F(Report, AFileThatCannotBeWrittenGivesStatusOneAndTheReason) {
    // The report's folder is not the user's to write in.
    fs::create_directories(dir / "locked");
    ::chmod((dir / "locked").c_str(), 0555);
    CliOptions options;
    options.honourModes = true;
    const auto result = run({"report", "--csv", dir / "locked/r.csv", Fixture("photo.png")}, options);
    ::chmod((dir / "locked").c_str(), 0755);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("nimbrel-cli: Could not write the report: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("Permission denied"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir / "locked/r.csv"));
}

// What a folder holds: each name and what kind of entry it is, links not followed.
std::map<std::string, fs::file_type> entriesOf(const std::string& folder) {
    std::map<std::string, fs::file_type> entries;
    for (const auto& entry : fs::directory_iterator(folder))
        entries[entry.path().filename().string()] = entry.symlink_status().type();
    return entries;
}

TEST_F(Report, WhatCannotBeReplacedIsNamedAsTheUserChoseIt) {
    // The same numbers as /dev/null, made here where root may; any other
    // user cannot replace the real one, so the link may lead there.
    const auto nullDevice = [](const std::string& p) {
        if (::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) fs::create_symlink("/dev/null", p);
    };
    const struct {
        std::string name;
        std::function<void(const std::string& folder)> make;  // in the folder where report.csv is asked for
        std::string message;                                  // PATH for the report's path
    } cases[] = {
        // A FIFO is never opened: nothing waits for a reader.
        {"FIFO", [](const std::string& f) { ASSERT_EQ(::mkfifo((f + "/report.csv").c_str(), 0600), 0); },
         "not a regular file: PATH"},
        {"link to a device",
         [&](const std::string& f) {
             nullDevice(f + "/device");
             fs::create_symlink(f + "/device", f + "/report.csv");
         },
         "not a regular file: PATH"},
        // The temporary beside the report cannot be made: the report is what failed.
        {"folder without write permission", [](const std::string& f) { ::chmod(f.c_str(), 0555); },
         "open PATH: Permission denied"},
    };
    CliOptions options;
    options.honourModes = true;  // root too is refused by the folder's mode
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir / ("reports-" + std::to_string(&c - cases));
        fs::create_directories(folder);
        c.make(folder);
        const auto before = entriesOf(folder);

        const std::string report = folder + "/report.csv";
        const auto result = run({"report", "--csv", report, Fixture("photo.png")}, options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        std::string message = c.message;
        message.replace(message.find("PATH"), 4, report);
        EXPECT_EQ(result.err, "nimbrel-cli: Could not write the report: " + message + "\n");
        EXPECT_EQ(entriesOf(folder), before) << "the folder holds what it held";
        ::chmod(folder.c_str(), 0755);
    }
}

TEST_F(Report, AFileThatCannotBeReadIsARowOfTheReportNotAFailure) {
    // The report is complete: the file is in it, with the reason it could not
    // be read. Only a report left unwritten, or a folder whose files are
    // missing from it, fails the command.
    const std::string photo = CopyFixture("photo.jpg", dir, "in/a.jpg");
    const std::string locked = CopyFixture("photo.jpg", dir, "in/b.jpg");
    ::chmod(locked.c_str(), 0);
    CliOptions options;
    options.honourModes = true;
    const auto result = run({"report", "--json", dir / "privacy.json", dir / "in"}, options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, dir / "privacy.json" + "\n");
    const json report = json::parse(ReadFile(dir / "privacy.json"));
    ASSERT_EQ(report["files"].size(), 2u) << report.dump();
    EXPECT_EQ(report["files"][0]["path"], photo);
    EXPECT_EQ(report["files"][0]["status"], "sensitive_metadata_found");
    EXPECT_EQ(report["files"][1]["path"], locked);
    EXPECT_EQ(report["files"][1]["status"], "error");
    EXPECT_EQ(report["files"][1]["error"], "The file could not be opened (ExifTool: Error opening file).");

    // The same file makes inspect fail: there, it is the one thing not shown.
    EXPECT_EQ(run({"inspect", dir / "in"}, options).status, 1);
}

}  // namespace
}  // namespace nimbrel::testing
