#pragma once
// A cancellation context: cancelled by its owner, by its parent, or when its
// deadline passes. ExifTool runs watch it and kill their child process.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

typedef struct _GCancellable GCancellable;

namespace nimbrel {

using Clock = std::chrono::steady_clock;

class Context {
public:
    // A root context that is never cancelled unless its own cancel function is called.
    static std::pair<Context, std::function<void()>> Root();
    static Context Background();
    // A child that is cancelled with its parent or by the returned function.
    static std::pair<Context, std::function<void()>> WithCancel(const Context& parent);
    // A child that is also cancelled once `timeout` has passed.
    static std::pair<Context, std::function<void()>> WithTimeout(const Context& parent, Clock::duration timeout);

    bool Cancelled() const;
    std::optional<Clock::time_point> Deadline() const;
    // The GIO cancellable that fires on cancellation (not on the deadline).
    GCancellable* Cancellable() const;

    struct Node;

private:
    explicit Context(std::shared_ptr<Node> node) : node_(std::move(node)) {}
    std::shared_ptr<Node> node_;
};

}  // namespace nimbrel
