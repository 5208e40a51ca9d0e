// Files and folders another person could have prepared, run through the whole
// command line: the folder walk, the persistent ExifTool processes, the
// cleaner and what is written. Each row builds a small world, runs commands in
// it, and then compares every entry of the world with what it was before:
// only the files the row expects may be new or changed.
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <map>
#include <thread>

#include "cli/cli_fixture.hpp"
#include "cli/terminal_text.hpp"

namespace nimbrel::testing {
namespace {

struct Item {
    enum Kind { Copy, Link, Fifo, Locked };
    Kind kind;
    std::string path;
    // Copy: the fixture. Link: the target, under the world unless absolute.
    std::string from = {};
};

struct Command {
    std::vector<std::string> args;  // paths relative to the world
    int status;
    std::vector<std::string> says;  // each found in standard output or error
};

enum class Change { Added, Modified };

struct Expected {
    std::string path;
    Change change;
    // A backup: the content and permission bits this file had before.
    std::string copyOf = {};
};

struct Row {
    std::string name;
    std::vector<Item> world;
    std::vector<Command> commands;
    std::vector<Expected> changes;
    bool atOnce = false;       // the commands run at the same time
    bool honourModes = false;  // folder modes hold for the commands, root or not
};

// A failing row is named, not dumped as bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

const char* const kAllSucceeded = "Cleaned 1 of 1 file.";

// Copied to a folder by name, then cleaned in place through a folder walk;
// `more` commands run after, changing `moreChanges`.
Row nameRow(std::string label, const std::string& name, std::vector<Command> more = {},
            std::vector<Expected> moreChanges = {}) {
    const std::string stem = name.substr(0, name.size() - 4);  // less ".jpg"
    Row row{std::move(label),
            {{Item::Copy, "in/" + name, "photo.jpg"}},
            {{{"clean", "-o", "out", "in/" + name}, 0, {kAllSucceeded, "_clean.jpg"}},
             {{"clean", "--in-place", "in"}, 0, {kAllSucceeded, ".bak.jpg)"}}},
            {{"out", Change::Added},
             {"out/" + stem + "_clean.jpg", Change::Added},
             {"in/" + name, Change::Modified},
             {"in/" + stem + ".bak.jpg", Change::Added, "in/" + name}}};
    row.commands.insert(row.commands.end(), more.begin(), more.end());
    row.changes.insert(row.changes.end(), moreChanges.begin(), moreChanges.end());
    return row;
}

const std::string kLong = std::string(246, 'x');  // with ".jpg", a name of 250 bytes

std::vector<Row> rows() {
    return {
        nameRow("OptionLikeName", "-all=.jpg"),
        nameRow("PercentName", "%d.jpg"),
        nameRow("EveryPercentCode", "%f%e%c%%.jpg"),
        // The literal "\n" must survive the escaping that carries the real line feed.
        nameRow("NewlineName", "new\nline \\n.jpg",
                {{{"inspect", "in/new\nline \\n.jpg"}, 0, {"new\\nline \\n.jpg  sensitive_metadata_found"}},
                 {{"report", "--csv", "r.csv", "in"}, 0, {"/r.csv"}}},
                {{"r.csv", Change::Added}}),
        nameRow("QuotesName", "it's \"q\".jpg", {{{"report", "--json", "r.json", "in"}, 0, {"/r.json"}}},
                {{"r.json", Change::Added}}),
        nameRow("BackslashName", "back\\slash.jpg"),
        nameRow("InvalidUtf8Name", "bad\xff\xfe.jpg"),
        nameRow("DollarAndAtName", "$HOME@x.jpg"),
        // Beside a line feed, "$" and "@" leave the persistent process for a run of their own.
        nameRow("DollarAndAtWithNewline", "x\n$HOME@y.jpg"),
        {"NameOf250Bytes",
         {{Item::Copy, "in/" + kLong + ".jpg", "photo.jpg"}},
         {{{"clean", "-o", "out", "in/" + kLong + ".jpg"},
           1,
           {"Cleaned 0 of 1 file. 1 failed.", "_clean.jpg: File name too long"}},
          {{"clean", "--in-place", "in/" + kLong + ".jpg"}, 0, {kAllSucceeded}}},
         {{"out", Change::Added},
          {"in/" + kLong + ".jpg", Change::Modified},
          {"in/" + kLong + ".bak.jpg", Change::Added, "in/" + kLong + ".jpg"}}},
        // Also at the fixed temporary names earlier versions used.
        {"LinksAtBackupNames",
         {{Item::Copy, "in/photo.jpg", "photo.jpg"},
          {Item::Link, "in/photo.bak.jpg", "victim.jpg"},
          {Item::Link, "in/photo.bak(2).jpg", "ghost.jpg"},
          {Item::Link, "in/photo.bak.jpg.nbbackup.tmp", "victim.jpg"},
          {Item::Link, "in/photo.jpg.nbwrite.tmp", "victim.jpg"}},
         {{{"clean", "--in-place", "in/photo.jpg"}, 0, {kAllSucceeded, "/in/photo.bak(3).jpg)"}}},
         {{"in/photo.jpg", Change::Modified}, {"in/photo.bak(3).jpg", Change::Added, "in/photo.jpg"}}},
        {"LinksAtOutputNames",
         {{Item::Copy, "in/photo.jpg", "photo.jpg"},
          {Item::Link, "out/photo_clean.jpg", "victim.jpg"},
          {Item::Link, "out/photo_clean (2).jpg", "ghost.jpg"}},
         {{{"clean", "-o", "out", "in/photo.jpg"}, 0, {kAllSucceeded, "/out/photo_clean (3).jpg"}}},
         {{"out/photo_clean (3).jpg", Change::Added}}},
        // The user named the report: the link there is replaced, its target left alone.
        {"LinksAtReportNames",
         {{Item::Copy, "in/photo.jpg", "photo.jpg"},
          {Item::Link, "r.csv", "victim.jpg"},
          {Item::Link, "r.json", "ghost.jpg"}},
         {{{"report", "--csv", "r.csv", "in"}, 0, {"/r.csv"}}, {{"report", "--json", "r.json", "in"}, 0, {"/r.json"}}},
         {{"r.csv", Change::Modified}, {"r.json", Change::Modified}}},
        {"FifoAndDevZeroLink",
         {{Item::Copy, "in/photo.jpg", "photo.jpg"}, {Item::Fifo, "in/f.jpg"}, {Item::Link, "in/z.jpg", "/dev/zero"}},
         {{{"inspect", "in/f.jpg", "in/z.jpg"}, 1, {"error: not a regular file"}},
          {{"clean", "-o", "out", "in/f.jpg", "in/z.jpg"},
           1,
           {"Cleaned 0 of 2 files. 2 failed.", "z.jpg: failed: not a regular file"}},
          {{"clean", "-o", "out", "in"}, 1, {"Cleaned 1 of 3 files. 2 failed.", "f.jpg: failed: not a regular file"}},
          // Found by the walk, the link leads out of the folder: refused before it is opened.
          {{"clean", "--in-place", "in"},
           1,
           {"Cleaned 1 of 3 files. 2 failed.", "z.jpg: failed: a link to a file outside the folder"}},
          {{"report", "--csv", "r.csv", "in"}, 0, {"/r.csv"}}},
         {{"out", Change::Added},
          {"out/photo_clean.jpg", Change::Added},
          {"in/photo.jpg", Change::Modified},
          {"in/photo.bak.jpg", Change::Added, "in/photo.jpg"},
          {"r.csv", Change::Added}}},
        {"UnreadableFolder",
         {{Item::Copy, "in/photo.jpg", "photo.jpg"},
          {Item::Copy, "in/locked/hidden.jpg", "photo.jpg"},
          {Item::Locked, "in/locked"}},
         {{{"clean", "-o", "out", "in"}, 1, {"/in/locked: Permission denied", kAllSucceeded}},
          {{"clean", "--in-place", "in"}, 1, {"/in/locked: Permission denied", kAllSucceeded}},
          {{"report", "--json", "r.json", "in"}, 1, {"/in/locked: Permission denied"}}},
         {{"out", Change::Added},
          {"out/photo_clean.jpg", Change::Added},
          {"in/photo.jpg", Change::Modified},
          {"in/photo.bak.jpg", Change::Added, "in/photo.jpg"},
          {"r.json", Change::Added}},
         false,
         true},
        // Same names from two folders into one: each run takes a name the other has not.
        {"TwoRunsAtOnceIntoOneFolder",
         {{Item::Copy, "a/photo.jpg", "photo.jpg"},
          {Item::Copy, "a/photo.png", "photo.png"},
          {Item::Copy, "b/photo.jpg", "place.jpg"},
          {Item::Copy, "b/photo.png", "portrait.png"}},
         {{{"clean", "-o", "out", "a"}, 0, {"Cleaned 2 of 2 files."}},
          {{"clean", "-o", "out", "b"}, 0, {"Cleaned 2 of 2 files."}}},
         {{"out", Change::Added},
          {"out/photo_clean.jpg", Change::Added},
          {"out/photo_clean (2).jpg", Change::Added},
          {"out/photo_clean.png", Change::Added},
          {"out/photo_clean (2).png", Change::Added}},
         true},
    };
}

std::string bits(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Every entry under `root` by its relative path: its kind, permission bits and
// the hash of its content or its link's target. Links and FIFOs are never opened.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().string();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        std::string what = bits(st.st_mode) + " ";
        if (S_ISREG(st.st_mode))
            what += "file " + std::to_string(std::hash<std::string>{}(ReadFile(path)));
        else if (S_ISLNK(st.st_mode))
            what += "link " + fs::read_symlink(it->path()).string();
        else
            what += S_ISDIR(st.st_mode) ? "folder" : "other";
        entries[it->path().lexically_relative(root).string()] = what;
    }
    return entries;
}

// What differs between two snapshots: "+" new, "~" changed, "-" gone.
std::map<std::string, std::string> differences(const std::map<std::string, std::string>& before,
                                               const std::map<std::string, std::string>& after) {
    std::map<std::string, std::string> changes;
    for (const auto& [path, what] : after) {
        const auto old = before.find(path);
        if (old == before.end())
            changes[path] = "+";
        else if (old->second != what)
            changes[path] = "~";
    }
    for (const auto& [path, what] : before)
        if (!after.count(path)) changes[path] = "-";
    return changes;
}

std::string listed(const std::map<std::string, std::string>& changes) {
    std::string text;
    for (const auto& [path, change] : changes) text += "  " + change + " " + cli::OneLine(path) + "\n";
    return text;
}

class Hostile : public CliTest, public ::testing::WithParamInterface<Row> {
protected:
    void build(const std::vector<Item>& world) {
        // A file another user could have left writable: a write through a
        // link, or bits borrowed from its target, would show.
        CopyFixture("place.jpg", dir, "victim.jpg");
        ::chmod((dir / "victim.jpg").c_str(), 0666);
        for (const auto& item : world) {
            const std::string path = dir / item.path;
            fs::create_directories(fs::path(path).parent_path());
            switch (item.kind) {
                case Item::Copy:
                    CopyFixture(item.from, dir, item.path);
                    ::chmod(path.c_str(), 0644);
                    break;
                case Item::Link:
                    fs::create_symlink(item.from[0] == '/' ? item.from : dir / item.from, path);
                    break;
                case Item::Fifo:
                    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
                    break;
                case Item::Locked:
                    ::chmod(path.c_str(), 0);
                    break;
            }
        }
    }
};

TEST_P(Hostile, OnlyTheExpectedFilesChange) {
    const Row& row = GetParam();
    ::umask(022);
    build(row.world);
    const auto before = snapshot(dir.path());

    CliOptions options;
    options.cwd = dir.path().string();
    options.honourModes = row.honourModes;
    options.timeout = std::chrono::seconds(60);  // a FIFO or /dev/zero read would never end
    std::vector<CliRun> runs(row.commands.size());
    if (row.atOnce) {
        std::vector<std::thread> threads;
        for (size_t i = 0; i < runs.size(); ++i)
            threads.emplace_back([&, i] { runs[i] = run(row.commands[i].args, options); });
        for (auto& thread : threads) thread.join();
    } else {
        for (size_t i = 0; i < runs.size(); ++i) runs[i] = run(row.commands[i].args, options);
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const Command& command = row.commands[i];
        const std::string said = runs[i].out + runs[i].err;
        SCOPED_TRACE(cli::OneLine(command.args[0] + " " + command.args.back()) + ":\n" + said);
        EXPECT_EQ(runs[i].status, command.status);
        for (const auto& text : command.says) EXPECT_NE(said.find(text), std::string::npos) << cli::OneLine(text);
    }

    const auto after = snapshot(dir.path());
    std::map<std::string, std::string> expected;
    for (const auto& change : row.changes) expected[change.path] = change.change == Change::Added ? "+" : "~";
    const auto found = differences(before, after);
    EXPECT_EQ(found, expected) << "changed:\n" << listed(found) << "expected:\n" << listed(expected);
    for (const auto& change : row.changes) {
        if (!after.count(change.path)) continue;
        const std::string& now = after.at(change.path);
        if (!change.copyOf.empty()) {
            EXPECT_EQ(now, before.at(change.copyOf)) << cli::OneLine(change.path);
        } else if (now.find(" file ") != std::string::npos) {
            // What Nimbrel writes has its sources' bits (0644 here), never more.
            EXPECT_EQ(now.rfind(bits(0644) + " file ", 0), 0u) << cli::OneLine(change.path) << ": " << now;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Hostile, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
}  // namespace nimbrel::testing
