// Reports numbered on many threads reach the receiver in number order, one at
// a time, and the receiver runs with no lock held: it may wait for another
// thread's report, or hand in one of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/ordered_delivery.hpp"

namespace nimbrel {
namespace {

// Each step lists all that has been heard after it. Report 2 waits because 0 and 1 are missing, 0
// goes out at once, 3 waits too, and 1 closes the gap, so that single call delivers 1, 2 and 3.
// Numbering starts at 0.
TEST(OrderedDelivery, ReportsArriveInNumberOrderWhateverOrderTheyAreGiven) {
    std::vector<std::string> heard;
    OrderedDelivery<std::string> delivery([&](const std::string& report) { heard.push_back(report); });
    struct Step {
        uint64_t sequence;
        std::vector<std::string> heardAfter;
    } steps[] = {
        {2, {}},
        {0, {"zero"}},
        {3, {"zero"}},
        {1, {"zero", "one", "two", "three"}},
        {4, {"zero", "one", "two", "three", "four"}},
    };
    const char* names[] = {"zero", "one", "two", "three", "four"};
    for (const auto& step : steps) {
        delivery.Deliver(step.sequence, names[step.sequence]);
        EXPECT_EQ(heard, step.heardAfter) << "after report " << step.sequence;
    }
}

TEST(OrderedDelivery, TheReceiverMayHandInTheNextReportItself) {
    std::vector<std::string> heard;
    // The receiver is written before the object it calls exists, so it goes through this pointer,
    // which is set before the first Deliver.
    OrderedDelivery<int>* self = nullptr;
    OrderedDelivery<int> delivery([&](const int& report) {
        heard.push_back("begin " + std::to_string(report));
        // A lock held around this call would never be taken again here.
        if (report == 0) self->Deliver(1, 1);
        heard.push_back("end " + std::to_string(report));
    });
    self = &delivery;
    // The inner Deliver(1, 1) just leaves its report and returns, so "end 0" comes before "begin
    // 1". Calling the receiver from within would give "begin 0", "begin 1", "end 1", "end 0".
    delivery.Deliver(0, 0);
    EXPECT_EQ(heard, (std::vector<std::string>{"begin 0", "end 0", "begin 1", "end 1"}))
        << "one report at a time, the later one after the earlier has returned";
}

TEST(OrderedDelivery, AReceiverThatWaitsHoldsUpNoOtherThread) {
    std::promise<void> firstBegun;
    auto begun = firstBegun.get_future();
    std::promise<void> otherReturned;
    auto otherDone = otherReturned.get_future();
    std::vector<int> heard;
    // Starts as timeout, so the check at the end also fails if the receiver never got to wait.
    std::future_status waited = std::future_status::timeout;
    OrderedDelivery<int> delivery([&](const int& report) {
        // The first report waits until the other thread is back from handing in its own.
        if (report == 0) {
            firstBegun.set_value();
            // The limit turns a delivery that blocks the other thread into a failed check, not a
            // test that hangs.
            waited = otherDone.wait_for(std::chrono::seconds(60));
        }
        heard.push_back(report);
    });
    std::thread first([&] { delivery.Deliver(0, 0); });
    std::thread other([&] {
        // Hands in report 1 only while the receiver is known to be busy with 0. Report 1 must then
        // be kept and heard after 0, though its Deliver returns first.
        begun.wait();
        delivery.Deliver(1, 1);
        otherReturned.set_value();
    });
    first.join();
    other.join();
    EXPECT_EQ(waited, std::future_status::ready) << "the other thread was held up by the receiver";
    EXPECT_EQ(heard, (std::vector<int>{0, 1}));
}

TEST(OrderedDelivery, ManyThreadsKeepTheOrderTheirLockDecided) {
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::mutex callerMu;
    uint64_t next = 0;
    int64_t done = 0;
    // Needs no lock of its own: the receiver runs for one report at a time, and the list is read
    // after the threads are joined.
    std::vector<int64_t> heard;
    OrderedDelivery<int64_t> delivery([&](const int64_t& report) { heard.push_back(report); });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                // Report and number are taken under one lock, so number n always goes with report
                // n + 1. Deliver is called after the unlock, where threads may overtake each
                // other, and that disorder is what the delivery has to undo.
                std::unique_lock lock(callerMu);
                const int64_t report = ++done;
                const uint64_t sequence = next++;
                lock.unlock();
                delivery.Deliver(sequence, report);
            }
        });
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(heard.size(), static_cast<size_t>(kThreads * kEach));
    // 4 threads with 500 reports each give 1 to 2000, without gap or repeat.
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], static_cast<int64_t>(i + 1)) << "at " << i;
}

}  // namespace
}  // namespace nimbrel
