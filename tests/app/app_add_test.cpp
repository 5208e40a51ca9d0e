// Adds read their files side by side, outside the queue's lock: the queue
// answers meanwhile, rows go in in walk order, progress ends at the total,
// and Cancel stops an add while keeping what was read.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "app/app.hpp"
#include "app/fake_shell.hpp"
#include "support/test_support.hpp"

namespace nimbrel::app {
namespace {

using namespace nimbrel::testing;

// A fake ExifTool: files whose name holds "slow" note that they started in
// `marks` and wait for a file named "go" there, or "go-NAME" for the file
// NAME alone; the others answer at once.
std::string gatedExifTool(const TempDir& dir) {
    return WriteScript(dir / "exiftool", "marks=" + ShellQuote(dir / "marks") + R"SH(
for a in "$@"; do last="$a"; done
name="$(basename "$last")"
case "$last" in
  *slow*) touch "$marks/$name"; while [ ! -e "$marks/go" ] && [ ! -e "$marks/go-$name" ]; do sleep 0.05; done ;;
esac
printf '[{"SourceFile":"%s","XMP-dc:Creator":"Jane"}]\n' "$last"
)SH");
}

struct GatedApp {
    explicit GatedApp(const TempDir& dir) {
        std::filesystem::create_directories(dir / "marks");
        setenv("NIMBREL_EXIFTOOL_PATH", gatedExifTool(dir).c_str(), 1);
        setenv("NIMBREL_EXIFTOOL_PROCESSES", "2", 1);
        page.Startup(Context::Background());
    }
    ~GatedApp() {
        unsetenv("NIMBREL_EXIFTOOL_PATH");
        unsetenv("NIMBREL_EXIFTOOL_PROCESSES");
    }
    FakeShell shell;
    App app;
    Page page{app, shell};
};

void waitForFile(const std::string& path) {
    for (int i = 0; i < 400 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " never appeared";
}

std::vector<std::string> namesOf(const std::vector<model::FileEntryPtr>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f->Id + " " + f->Name);
    return out;
}

// The rows the page was sent over every "files:progress", as "ID NAME".
std::vector<std::string> progressRows(FakeShell& shell) {
    std::vector<std::string> out;
    for (const auto& e : shell.named("files:progress"))
        for (const auto& row : e.items[0]["files"])
            out.push_back(row["id"].get<std::string>() + " " + row["name"].get<std::string>());
    return out;
}

nlohmann::json counts(const Event& e) { return {{"done", e.items[0]["done"]}, {"total", e.items[0]["total"]}}; }

TEST(AppAdd, TheQueueAnswersDuringAnAddAndRowsKeepWalkOrder) {
    TempDir dir;
    for (const char* name : {"1-slow.jpg", "2.jpg", "3.jpg", "4.jpg"})
        CopyFixture("photo.jpg", dir, std::string("in/") + name);
    GatedApp s(dir);
    ASSERT_TRUE(s.app.AddPaths({CopyFixture("photo.jpg", dir, "first.jpg")}).ok());

    auto add = std::async(std::launch::async, [&] { return s.app.AddPaths({dir / "in"}); });
    waitForFile(dir / "marks/1-slow.jpg");
    // The first file is still being read: the queue is not held by it.
    EXPECT_EQ(namesOf(s.app.GetFiles()), std::vector<std::string>{"f1 first.jpg"});
    s.app.RemoveFiles({"f1"});
    EXPECT_TRUE(s.app.GetFiles().empty());
    EXPECT_EQ(add.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    WriteFile(dir / "marks/go", "");
    const auto result = add.get();
    ASSERT_TRUE(result.ok());
    const std::vector<std::string> walkOrder = {"f2 1-slow.jpg", "f3 2.jpg", "f4 3.jpg", "f5 4.jpg"};
    EXPECT_EQ(namesOf(result->Files), walkOrder) << "the slow first file keeps its place";
    EXPECT_EQ(namesOf(s.app.GetFiles()), walkOrder);
    const auto events = s.shell.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "files:progress");
    EXPECT_EQ(counts(events.back()), (nlohmann::json{{"done", 4}, {"total", 4}}));
    auto sent = walkOrder;
    sent.insert(sent.begin(), "f1 first.jpg");
    EXPECT_EQ(progressRows(s.shell), sent) << "the first add's row, then this add's in walk order";
}

TEST(AppAdd, CancelStopsAnAddAndKeepsWhatWasRead) {
    TempDir dir;
    for (const char* name : {"1.jpg", "2.jpg", "3-slow.jpg", "4-slow.jpg", "5.jpg"})
        CopyFixture("photo.jpg", dir, std::string("in/") + name);
    GatedApp s(dir);
    auto add = std::async(std::launch::async, [&] { return s.app.AddPaths({dir / "in"}); });
    // Both processes hold a slow file: the two before them were read.
    waitForFile(dir / "marks/3-slow.jpg");
    waitForFile(dir / "marks/4-slow.jpg");
    s.app.CancelClean();
    const auto result = add.get();
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(namesOf(result->Files), (std::vector<std::string>{"f1 1.jpg", "f2 2.jpg"}));
    EXPECT_EQ(namesOf(s.app.GetFiles()), (std::vector<std::string>{"f1 1.jpg", "f2 2.jpg"}));
    EXPECT_EQ(counts(s.shell.events().back()), (nlohmann::json{{"done", 2}, {"total", 2}}))
        << "a cut-short add still ends its progress";
    EXPECT_EQ(progressRows(s.shell), (std::vector<std::string>{"f1 1.jpg", "f2 2.jpg"}));
    // The next add runs as usual.
    WriteFile(dir / "marks/go", "");
    ASSERT_TRUE(s.app.AddPaths({dir / "in/5.jpg"}).ok());
    EXPECT_EQ(s.app.GetFiles().size(), 3u);
}

TEST(AppAdd, TwoAddsOfOneFileUnderWayQueueItOnce) {
    TempDir dir;
    const auto path = CopyFixture("photo.jpg", dir, "in/1-slow.jpg");
    GatedApp s(dir);
    auto first = std::async(std::launch::async, [&] { return s.app.AddPaths({path}); });
    waitForFile(dir / "marks/1-slow.jpg");
    std::filesystem::remove(dir / "marks/1-slow.jpg");
    // Not queued yet when the second add looks: it reads the file as well.
    auto second = std::async(std::launch::async, [&] { return s.app.AddPaths({dir / "in/./1-slow.jpg"}); });
    waitForFile(dir / "marks/1-slow.jpg");
    WriteFile(dir / "marks/go", "");
    const auto a = first.get();
    const auto b = second.get();
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a->Files.size() + b->Files.size(), 1u) << "the add that ends second finds the row there";
    EXPECT_EQ(a->AlreadyListed + b->AlreadyListed, 1);
    EXPECT_EQ(s.app.GetFiles().size(), 1u);
    EXPECT_EQ(progressRows(s.shell).size(), 1u) << "the page was sent the one row once";
}

// A listener slow to take a progress report (a stalled terminal, a busy
// page) holds up no other read: the other process goes on to the next file.
TEST(AppAdd, AProgressReportThatWaitsHoldsUpNoOtherRead) {
    TempDir dir;
    for (const char* name : {"1-slow.jpg", "2-slow.jpg", "3-slow.jpg"})
        CopyFixture("photo.jpg", dir, std::string("in/") + name);
    GatedApp s(dir);
    std::promise<void> reportBegun;
    auto begun = reportBegun.get_future();
    std::atomic<bool> first{true};
    bool thirdStarted = false;
    s.shell.onEmit = [&](const Event& e) {
        if (e.name != "files:progress" || !first.exchange(false)) return;
        reportBegun.set_value();
        for (int i = 0; i < 2400 && !std::filesystem::exists(dir / "marks/3-slow.jpg"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        thirdStarted = std::filesystem::exists(dir / "marks/3-slow.jpg");
    };
    auto add = std::async(std::launch::async, [&] { return s.app.AddPaths({dir / "in"}); });
    // Each process holds one of the first two files.
    waitForFile(dir / "marks/1-slow.jpg");
    waitForFile(dir / "marks/2-slow.jpg");
    // Past the tenth of a second between reports, so that the first file read is reported.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    WriteFile(dir / "marks/go-1-slow.jpg", "");
    const auto heard = begun.wait_for(std::chrono::seconds(60));
    // The second file ends while the first one's report is being heard.
    WriteFile(dir / "marks/go", "");
    const auto result = add.get();
    ASSERT_EQ(heard, std::future_status::ready) << "the first file read was never reported";
    EXPECT_TRUE(thirdStarted) << "the other process waited for the report to be heard";
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(namesOf(result->Files), (std::vector<std::string>{"f1 1-slow.jpg", "f2 2-slow.jpg", "f3 3-slow.jpg"}));
    const auto progress = s.shell.named("files:progress");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(counts(progress.front()), (nlohmann::json{{"done", 1}, {"total", 3}}));
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_LT(progress[i - 1].items[0]["done"], progress[i].items[0]["done"]) << "a later report came first";
    EXPECT_EQ(counts(progress.back()), (nlohmann::json{{"done", 3}, {"total", 3}}));
}

// What an observer of the service hears of an add: each report's counts, its
// rows, and whether the queue listed those rows when the report came.
struct HeardAdds {
    struct Report {
        int64_t Done, Total;
        std::vector<std::string> Rows;
        bool Queued;
    };
    std::mutex mu;
    std::vector<Report> reports;

    std::vector<std::string> rows() {
        std::lock_guard lock(mu);
        std::vector<std::string> out;
        for (const auto& r : reports) out.insert(out.end(), r.Rows.begin(), r.Rows.end());
        return out;
    }
};

struct ObservedApp {
    explicit ObservedApp(const TempDir& dir) {
        std::filesystem::create_directories(dir / "marks");
        setenv("NIMBREL_EXIFTOOL_PATH", gatedExifTool(dir).c_str(), 1);
        setenv("NIMBREL_EXIFTOOL_PROCESSES", "2", 1);
        app.Startup({.AddProgress =
                         [this](int64_t done, int64_t total, const std::vector<model::FileEntryPtr>& rows) {
                             const auto queue = namesOf(app.GetFiles());
                             const auto handed = namesOf(rows);
                             const bool queued = std::all_of(handed.begin(), handed.end(), [&](const auto& row) {
                                 return std::find(queue.begin(), queue.end(), row) != queue.end();
                             });
                             std::lock_guard lock(heard.mu);
                             heard.reports.push_back({done, total, handed, queued});
                         }},
                    Context::Background());
    }
    ~ObservedApp() {
        unsetenv("NIMBREL_EXIFTOOL_PATH");
        unsetenv("NIMBREL_EXIFTOOL_PROCESSES");
    }
    HeardAdds heard;
    App app;
};

// Adds a folder of four photos whose names say which reads the stand-in holds back.
std::future<Result<Added>> startSlowAdd(const TempDir& dir, App& app) {
    for (const char* name : {"1-slow.jpg", "2.jpg", "3-slow.jpg", "4.jpg"})
        CopyFixture("photo.jpg", dir, std::string("in/") + name);
    return std::async(std::launch::async, [&dir, &app] { return app.AddPaths({dir / "in"}); });
}

// Rows reach the observer while the add goes on, as soon as every file
// before them was read, already queued, and in walk order over all reports.
TEST(AppAdd, RowsComeWithTheReportsQueuedAndInWalkOrder) {
    TempDir dir;
    ObservedApp s(dir);
    auto add = startSlowAdd(dir, s.app);
    // One process holds 1-slow; the other read 2 and holds 3-slow.
    waitForFile(dir / "marks/1-slow.jpg");
    waitForFile(dir / "marks/3-slow.jpg");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    WriteFile(dir / "marks/go-1-slow.jpg", "");
    // The first two rows are reported while 3-slow is still being read.
    for (int i = 0; i < 400 && s.heard.rows().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(s.heard.rows(), (std::vector<std::string>{"f1 1-slow.jpg", "f2 2.jpg"}));
    EXPECT_EQ(namesOf(s.app.GetFiles()), (std::vector<std::string>{"f1 1-slow.jpg", "f2 2.jpg"}));
    EXPECT_EQ(add.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    WriteFile(dir / "marks/go", "");
    const auto result = add.get();
    ASSERT_TRUE(result.ok());
    const std::vector<std::string> walkOrder = {"f1 1-slow.jpg", "f2 2.jpg", "f3 3-slow.jpg", "f4 4.jpg"};
    EXPECT_EQ(namesOf(result->Files), walkOrder);
    EXPECT_EQ(s.heard.rows(), walkOrder) << "every row once, before the answer";
    std::lock_guard lock(s.heard.mu);
    for (const auto& r : s.heard.reports)
        EXPECT_TRUE(r.Queued) << "a report at " << r.Done << " named a row not queued";
    ASSERT_FALSE(s.heard.reports.empty());
    EXPECT_EQ(s.heard.reports.back().Done, 4);
    EXPECT_EQ(s.heard.reports.back().Total, 4);
}

// A cancel can leave a gap in the walk: the rows read after it are still
// queued and reported, in walk order, and the ones cut short are in no report.
TEST(AppAdd, ACancelledAddReportsTheRowsReadAroundTheGap) {
    TempDir dir;
    ObservedApp s(dir);
    auto add = startSlowAdd(dir, s.app);
    waitForFile(dir / "marks/1-slow.jpg");
    waitForFile(dir / "marks/3-slow.jpg");
    s.app.CancelClean();
    const auto result = add.get();
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(namesOf(result->Files), (std::vector<std::string>{"f2 2.jpg"}));
    EXPECT_EQ(namesOf(s.app.GetFiles()), (std::vector<std::string>{"f2 2.jpg"}));
    EXPECT_EQ(s.heard.rows(), (std::vector<std::string>{"f2 2.jpg"}));
    std::lock_guard lock(s.heard.mu);
    ASSERT_FALSE(s.heard.reports.empty());
    EXPECT_EQ(s.heard.reports.back().Done, 1);
    EXPECT_EQ(s.heard.reports.back().Total, 1);
    EXPECT_TRUE(s.heard.reports.back().Queued);
}

}  // namespace
}  // namespace nimbrel::app
