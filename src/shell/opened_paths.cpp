#include "shell/opened_paths.hpp"

#include <iterator>
#include <utility>

namespace nimbrel::shell {

OpenedPaths::OpenedPaths(WebKitWebView* view, Deliver deliver) : deliver_(std::move(deliver)) {
    g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), this);
}

void OpenedPaths::Add(std::vector<std::string> paths) {
    if (paths.empty()) return;
    if (pageLoaded_) {
        deliver_(std::move(paths));
        return;
    }
    waiting_.insert(waiting_.end(), std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
}

void OpenedPaths::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    auto* self = static_cast<OpenedPaths*>(data);
    // Later loads (a reload) draw the queue the service already holds.
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(onLoadChanged), data);
    self->pageLoaded_ = true;
    // Held paths go as one add, so that they keep their order.
    if (!self->waiting_.empty()) self->deliver_(std::exchange(self->waiting_, {}));
}

}  // namespace nimbrel::shell
