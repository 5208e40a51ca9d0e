/*
 * Builds a tree of cancellation scopes on GIO cancellables. Each child node keeps its parent alive
 * and hooks into the parent's cancellable, so a cancel travels down the tree but never up.
 * Deadlines are copied from the parent at creation instead, and expiry shows only when Cancelled()
 * compares them with the clock.
 */
#include "base/context.hpp"

#include <gio/gio.h>

namespace nimbrel {

struct Context::Node {
    GCancellable* Cancellable = g_cancellable_new();
    std::optional<Clock::time_point> Deadline;
    std::shared_ptr<Node> Parent;
    gulong ParentHandler = 0;

    ~Node() {
        // Parent is still held here, so its cancellable is valid; a zero id means no handler to
        // remove.
        if (Parent && ParentHandler != 0) g_cancellable_disconnect(Parent->Cancellable, ParentHandler);
        g_object_unref(Cancellable);
    }
};

namespace {

void cancelChild(GCancellable*, gpointer child) { g_cancellable_cancel(G_CANCELLABLE(child)); }

std::function<void()> cancelFunction(const std::shared_ptr<Context::Node>& node) {
    // Holding a weak reference lets the context go away while the function lives on.
    std::weak_ptr<Context::Node> weak = node;
    return [weak] {
        if (auto n = weak.lock()) g_cancellable_cancel(n->Cancellable);
    };
}

std::shared_ptr<Context::Node> childOf(const std::shared_ptr<Context::Node>& parent) {
    auto node = std::make_shared<Context::Node>();
    node->Parent = parent;
    node->Deadline = parent->Deadline;
    // With a parent already cancelled, GLib runs cancelChild at once and returns 0. The handler
    // references the cancellable, not the node, which avoids an ownership cycle.
    node->ParentHandler = g_cancellable_connect(parent->Cancellable, G_CALLBACK(cancelChild),
                                                g_object_ref(node->Cancellable), g_object_unref);
    return node;
}

}  // namespace

std::pair<Context, std::function<void()>> Context::Root() {
    auto node = std::make_shared<Node>();
    return {Context(node), cancelFunction(node)};
}

Context Context::Background() { return Root().first; }

std::pair<Context, std::function<void()>> Context::WithCancel(const Context& parent) {
    auto node = childOf(parent.node_);
    return {Context(node), cancelFunction(node)};
}

std::pair<Context, std::function<void()>> Context::WithTimeout(const Context& parent, Clock::duration timeout) {
    auto node = childOf(parent.node_);
    auto deadline = Clock::now() + timeout;
    // The earlier deadline wins: with 5 s left on the parent, a 10 s timeout still expires after 5
    // s.
    if (!node->Deadline || deadline < *node->Deadline) node->Deadline = deadline;
    return {Context(node), cancelFunction(node)};
}

bool Context::Cancelled() const {
    if (g_cancellable_is_cancelled(node_->Cancellable)) return true;
    return node_->Deadline && Clock::now() >= *node_->Deadline;
}

std::optional<Clock::time_point> Context::Deadline() const { return node_->Deadline; }

GCancellable* Context::Cancellable() const { return node_->Cancellable; }

}  // namespace nimbrel
