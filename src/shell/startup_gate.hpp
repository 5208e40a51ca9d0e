#pragma once
// Start-up of the service runs beside the page's first calls: every call and
// drop waits here until it has finished, so none sees a half-started service.
#include <future>

namespace nimbrel::shell {

class StartupGate {
public:
    StartupGate() : done_(opened_.get_future().share()) {}
    StartupGate(const StartupGate&) = delete;
    StartupGate& operator=(const StartupGate&) = delete;

    // Called once, when start-up has finished.
    void Open() { opened_.set_value(); }
    void Wait() const { done_.wait(); }

private:
    std::promise<void> opened_;
    std::shared_future<void> done_;
};

}  // namespace nimbrel::shell
