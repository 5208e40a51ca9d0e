#pragma once
// Reports made on many threads, handed to one function in the order they were
// numbered, and never with a lock held: a slow receiver (a terminal that
// stalls, a page that answers late) holds up no other thread's work.
//
// The caller numbers its reports 0, 1, 2... under its own lock, where the
// order is decided, and passes each one here after unlocking. Whichever
// thread holds the next number due delivers it and then every later one
// already waiting; the others leave theirs and return at once.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace nimbrel {

template <class Report>
class OrderedDelivery {
public:
    explicit OrderedDelivery(std::function<void(const Report&)> deliver) : deliver_(std::move(deliver)) {}
    OrderedDelivery(const OrderedDelivery&) = delete;
    OrderedDelivery& operator=(const OrderedDelivery&) = delete;

    // Every number from 0 up must come exactly once: a missing number holds
    // back every later report. When each Deliver call has returned, every
    // report has been delivered.
    void Deliver(uint64_t sequence, Report report) {
        std::unique_lock lock(mu_);
        waiting_.emplace(sequence, std::move(report));
        if (delivering_) return;
        delivering_ = true;
        for (auto next = waiting_.find(due_); next != waiting_.end(); next = waiting_.find(due_)) {
            Report due = std::move(next->second);
            waiting_.erase(next);
            lock.unlock();
            if (deliver_) deliver_(due);
            lock.lock();
            ++due_;
        }
        delivering_ = false;
    }

private:
    const std::function<void(const Report&)> deliver_;
    std::mutex mu_;
    std::map<uint64_t, Report> waiting_;
    uint64_t due_ = 0;
    bool delivering_ = false;
};

}  // namespace nimbrel
