/*
 * Runs the inspect command on fixture files and compares its output with the records that
 * serviceFiles gives for the same paths. Most expected rows and JSON are built from those records,
 * so a test fails when command and service disagree. Literal rows, counts and messages pin the
 * rest, which agreement alone would not catch. Rows and records are matched by position in several
 * tests, so the paths must reach both sides in the same order.
 */
#include <nlohmann/json.hpp>

#include "cli/cli_fixture.hpp"
#include "model/json_records.hpp"

namespace nimbrel::testing {
namespace {

using nlohmann::json;

// Rebuilds the SENSITIVE cell from a record: the categories in stored order, joined by commas
// without spaces, so gps and author give "gps,author". An unset list gives "-", while a list that
// is set but empty would give an empty string.
std::string categories(const model::FileEntry& file) {
    if (!file.Sensitive) return "-";
    std::string out;
    for (const auto& c : *file.Sensitive) out += (out.empty() ? "" : ",") + c;
    return out;
}

class Inspect : public CliTest {};

TEST_F(Inspect, TableHasOneAlignedRowPerFileWithStatusCountAndCategories) {
    // A folder (walked, the text file left out) and a text file named directly (listed as unsupported).
    for (const char* name : {"photo.jpg", "other-only.png", "clean.docx", "notes.txt", "doc.pdf"})
        CopyFixture(name, dir, std::string("in/") + name);
    // The folder comes first and the text file second, both here and in the command below, because
    // the rows are compared by index.
    const std::vector<std::string> paths = {dir / "in", Fixture("notes.txt")};

    const auto result = run({"inspect", paths[0], paths[1]});
    EXPECT_EQ(result.status, 0) << result.err;  // unsupported is no failure
    EXPECT_EQ(result.err, "");                  // no progress drawn when standard error is no terminal

    const auto lines = Lines(result.out);
    const auto expected = serviceFiles(paths);
    // Four files come from the folder, where notes.txt is skipped, and the fifth is the notes.txt
    // named directly. These size checks must stop the test, as the loop indexes both lists.
    ASSERT_EQ(expected.size(), 5u);
    ASSERT_EQ(lines.size(), expected.size() + 1) << result.out;
    EXPECT_EQ(Cells(lines[0]), (std::vector<std::string>{"NAME", "STATUS", "ENTRIES", "SENSITIVE"}));
    const size_t statusColumn = lines[0].find("STATUS");
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& file = *expected[i];
        EXPECT_EQ(
            Cells(lines[i + 1]),
            (std::vector<std::string>{file.Name, file.Status, std::to_string(file.MetadataCount()), categories(file)}))
            << lines[i + 1];
        // The search starts after the name, so a name that happens to contain the status text
        // cannot match. The position found still counts from the start of the line, which makes it
        // comparable with the header's column.
        EXPECT_EQ(lines[i + 1].find(file.Status, file.Name.size()), statusColumn)
            << "columns are not aligned: " << lines[i + 1];
    }
    // Spot checks against the fixtures' documented properties.
    EXPECT_EQ(Cells(LineStarting(result.out, "photo.jpg")),
              (std::vector<std::string>{"photo.jpg", "sensitive_metadata_found", "61",
                                        "gps,author,camera,software,company,comments,timestamps"}));
    EXPECT_EQ(Cells(LineStarting(result.out, "notes.txt")),
              (std::vector<std::string>{"notes.txt", "unsupported", "0", "-"}));
    EXPECT_EQ(Cells(LineStarting(result.out, "other-only.png")),
              (std::vector<std::string>{"other-only.png", "metadata_found", "9", "-"}));
}

TEST_F(Inspect, JsonIsExactlyTheServicesRecords) {
    for (const char* name : {"photo.png", "doc.docx", "corrupt.jpg", "truncated.jpg"})
        CopyFixture(name, dir, std::string("in/sub/") + name);
    const std::vector<std::string> paths = {dir / "in", Fixture("notes.txt"), Fixture("photo.tif")};

    // The folder named relatively, as typed in a shell: the records carry full paths, as from a drop.
    CliOptions options;
    // Running from the test's folder makes "in" mean the same folder as paths[0], which is what
    // lets the output be compared with serviceFiles(paths) at the end.
    options.cwd = dir.path().string();
    const auto result = run({"inspect", "--json", "in", paths[1], paths[2]}, options);
    EXPECT_EQ(result.status, 1);  // corrupt.jpg cannot be inspected
    const json parsed = json::parse(result.out);
    ASSERT_TRUE(parsed.is_array());
    // Four files in in/sub plus the two named ones. The folder's files come in name order, so
    // corrupt.jpg is the first record and gets f1.
    ASSERT_EQ(parsed.size(), 6u);
    EXPECT_EQ(parsed[0]["id"], "f1");
    EXPECT_EQ(parsed[0]["path"], dir / "in/sub/corrupt.jpg");

    // Fresh service, same paths: the identifiers and every field are the same.
    EXPECT_EQ(result.out, model::ToJson(serviceFiles(paths)) + "\n");
}

TEST_F(Inspect, VerboseListsEveryEntryUnderItsFile) {
    const std::string png = CopyFixture("photo.png", dir, "photo.png");
    const std::string corrupt = CopyFixture("corrupt.jpg", dir, "corrupt.jpg");
    const auto result = run({"inspect", "--verbose", png, corrupt});
    EXPECT_EQ(result.status, 1);
    const auto files = serviceFiles({png, corrupt});
    const auto& entries = files[0]->Metadata.value();

    const auto lines = Lines(result.out);
    size_t at = 0;
    while (at < lines.size() && lines[at].rfind("photo.png", 0) != 0) ++at;
    // A block is the file's row, its path, the entry header and then one line per entry, so entry
    // i is at at + 3 + i. The strict bound also requires a line after the last entry, which
    // corrupt.jpg's row supplies, and it fails too when no photo.png row was found.
    ASSERT_LT(at + 3 + entries.size(), lines.size()) << result.out;
    EXPECT_EQ(lines[at + 1], "    path: " + png);
    EXPECT_EQ(Cells(lines[at + 2]), (std::vector<std::string>{"GROUP", "TAG", "LABEL", "CATEGORY", "VALUE"}));
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        EXPECT_EQ(Cells(lines[at + 3 + i]), (std::vector<std::string>{e.Group, e.Tag, e.Label, e.Category, e.Value}))
            << lines[at + 3 + i];
    }
    EXPECT_NE(result.out.find(
                  "    error: The file is damaged or is not the type its name says (ExifTool: File format error).\n"),
              std::string::npos)
        << result.out;
}

TEST_F(Inspect, ExitStatusCountsOnlyFilesThatCouldNotBeInspected) {
    // An unsupported file alone still gives 0, and one damaged file beside a good one is enough
    // for 1.
    const struct {
        std::vector<std::string> fixtures;
        int status;
    } cases[] = {
        {{"photo.jpg", "clean.docx"}, 0},
        {{"notes.txt"}, 0},
        {{"photo.jpg", "corrupt.jpg"}, 1},
        {{"empty.jpg"}, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"inspect"};
        for (const auto& f : c.fixtures) args.push_back(Fixture(f));
        const auto result = run(args);
        EXPECT_EQ(result.status, c.status) << args.back() << "\n" << result.out << result.err;
    }
}

// Covers a folder that is really empty and one whose only file, two levels down, is of an
// unsupported type: the walk leaves both with nothing to list.
TEST_F(Inspect, AFolderWithNothingToInspectListsNothingAndSucceeds) {
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "text/sub/deeper");
    CopyFixture("notes.txt", dir, "text/sub/notes.txt");
    for (const std::string folder : {"empty", "text"}) {
        SCOPED_TRACE(folder);
        for (const std::string format : {"", "--verbose"}) {
            std::vector<std::string> args = {"inspect", dir / folder};
            // The option goes between the command and the folder. The plain case adds no argument
            // at all, since an empty string would be passed on as one more argument.
            if (!format.empty()) args.insert(args.begin() + 1, format);
            const auto table = run(args);
            EXPECT_EQ(table.status, 0);
            EXPECT_EQ(table.out, "") << format;
            EXPECT_EQ(table.err, "nimbrel-cli: No supported files found.\n") << format;
        }
        // With --json the empty array is the whole answer, and the note about finding no files is
        // not printed.
        const auto listed = run({"inspect", "--json", dir / folder});
        EXPECT_EQ(listed.status, 0);
        EXPECT_EQ(listed.out, "[]\n");
        EXPECT_EQ(listed.err, "");
    }
}

TEST_F(Inspect, FilesReadOnlyInPartShowAsSensitiveWithExifToolsWarning) {
    // A partial read gives the sensitive status even when no category was found, hence "-" beside
    // it, and even with 0 entries, as for cut-artist.jpg. The last case is the contrast: no
    // warning, and the plain metadata_found status.
    const struct {
        std::string fixture;
        std::vector<std::string> row;
        std::string warning;
    } cases[] = {
        {"cut-artist.jpg",
         {"cut-artist.jpg", "sensitive_metadata_found", "0", "-"},
         "ExifTool could not read all of this file: JPEG format error"},
        {"broken-xref.pdf",
         {"broken-xref.pdf", "sensitive_metadata_found", "2", "-"},
         "ExifTool could not read all of this file: Invalid xref table"},
        {"padded-locked.pdf",
         {"padded-locked.pdf", "sensitive_metadata_found", "4", "-"},
         "ExifTool could not read all of this file: Document is password protected (use Password option)"},
        {"late-text.png", {"late-text.png", "metadata_found", "10", "-"}, ""},
    };
    std::vector<std::string> args = {"inspect"};
    for (const auto& c : cases) args.push_back(Fixture(c.fixture));
    const auto table = run(args);
    EXPECT_EQ(table.status, 0) << table.err;  // read in part is no failure to inspect
    auto listedJson = args;
    listedJson.insert(listedJson.begin() + 1, "--json");
    const json listed = json::parse(run(listedJson).out);
    // The files are named in the order of the cases, so listed[i] belongs to cases[i]. The size
    // must hold first, because indexing a const JSON array past its end is undefined.
    ASSERT_EQ(listed.size(), std::size(cases));

    const auto lines = Lines(table.out);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.fixture);
        size_t at = 0;
        while (at < lines.size() && lines[at].rfind(c.fixture, 0) != 0) ++at;
        ASSERT_LT(at, lines.size()) << table.out;
        EXPECT_EQ(Cells(lines[at]), c.row);
        // A warning sits directly under its file's row. The last row may have no line after it,
        // and the empty string then passes the check for no indented line.
        const std::string next = at + 1 < lines.size() ? lines[at + 1] : "";
        if (c.warning.empty()) {
            EXPECT_EQ(next.rfind("    ", 0), std::string::npos) << next;
            EXPECT_FALSE(listed[i].contains("readWarning"));
        } else {
            EXPECT_EQ(next, "    warning: " + c.warning);
            EXPECT_EQ(listed[i]["readWarning"], c.warning);
        }
        EXPECT_EQ(listed[i]["status"], c.row[1]);
    }
}

}  // namespace
}  // namespace nimbrel::testing
