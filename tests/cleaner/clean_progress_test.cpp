// A batch reports each finished file once, counted in the order files finish,
// and the caller hears of a file with no lock of the batch held: while it
// takes its time over one report, the other process goes on cleaning.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>

#include "clean_helpers.hpp"
#include "exiftool/pool.hpp"

namespace nimbrel::cleaner {
namespace {

using namespace nimbrel::cleaner::testing;

TEST(CleanProgress, AReportThatWaitsHoldsUpNoOtherFile) {
    TempDir dir;
    const std::vector<FileEntryPtr> entries = {queued(CopyFixture("photo.jpg", dir, "in/a.jpg"), "f1"),
                                               queued(CopyFixture("photo.png", dir, "in/b.png"), "f2"),
                                               queued(CopyFixture("place.jpg", dir, "in/c.jpg"), "f3")};
    Engine engine = realEngine();
    engine.Runner.Processes = std::make_shared<exiftool::Pool>(ExifToolPath(), 2);
    // Two processes take the first two files; the third is started by
    // whichever process is free once its file is reported.
    std::promise<void> thirdWriting;
    auto third = thirdWriting.get_future();
    std::atomic<bool> told{false};
    engine.AtStage = [&](Stage stage, const std::string& path) {
        if (stage == Stage::Write && path == entries[2]->Path && !told.exchange(true)) thirdWriting.set_value();
    };

    std::future_status waited = std::future_status::timeout;
    std::vector<int64_t> indexes;
    std::set<std::string> reported;
    const auto results = engine.CleanBatch(Context::Background(), copyRequest(dir / "out"), entries,
                                           [&](int64_t index, int64_t total, const CleanFileResult& result) {
                                               // The first report waits until the third file is being written.
                                               if (index == 0) waited = third.wait_for(std::chrono::seconds(60));
                                               EXPECT_EQ(total, 3);
                                               indexes.push_back(index);
                                               reported.insert(result.FileId);
                                           });
    EXPECT_EQ(waited, std::future_status::ready) << "the other process waited for the first report to be heard";
    EXPECT_EQ(indexes, (std::vector<int64_t>{0, 1, 2}));
    EXPECT_EQ(reported, (std::set<std::string>{"f1", "f2", "f3"}));
    ASSERT_EQ(results.size(), 3u);
    for (const auto& result : results) EXPECT_TRUE(result.Success) << result.Path << ": " << result.Error;
}

}  // namespace
}  // namespace nimbrel::cleaner
