/*
 * Answers the app's dialogs without a user and passes its events to the command line. The open
 * dialogs return an empty choice, the save dialog returns the path last given to SetSavePath, and
 * events wait in a queue for NextEvent, except file progress, which goes straight to a listener
 * when one is set.
 */
#include "cli/terminal_shell.hpp"

#include <nlohmann/json.hpp>

namespace nimbrel::cli {

void TerminalShell::SetSavePath(std::string path) {
    std::lock_guard lock(mu_);
    savePath_ = std::move(path);
}

Result<std::vector<std::string>> TerminalShell::OpenFilesDialog(const std::string&) {
    return std::vector<std::string>{};
}

Result<std::string> TerminalShell::OpenFolderDialog(const std::string&) { return std::string(); }

Result<std::string> TerminalShell::SaveFileDialog(const app::SaveDialogOptions&) {
    std::lock_guard lock(mu_);
    return savePath_;
}

void TerminalShell::OnAddProgress(std::function<void(int64_t, int64_t)> listener) {
    std::lock_guard lock(mu_);
    addProgress_ = std::move(listener);
}

void TerminalShell::Emit(const std::string& name, const std::vector<std::string>& items) {
    std::unique_lock lock(mu_);
    // Without a listener or items, a progress event is queued like the others.
    if (name == "files:progress" && addProgress_ && !items.empty()) {
        // With exceptions turned off, malformed text yields a value that is not an object, so the
        // listener is not called and the event is dropped.
        const auto progress = nlohmann::json::parse(items[0], nullptr, false);
        const auto listener = addProgress_;
        // Released before the call, so the listener can use this object without deadlock.
        lock.unlock();
        if (progress.is_object()) listener(progress.value("done", int64_t{0}), progress.value("total", int64_t{0}));
        return;
    }
    events_.push_back({name, items});
    arrived_.notify_all();
}

// Nothing is ever dropped on a terminal.
void TerminalShell::OnFileDrop(app::DropHandler) {}

Event TerminalShell::NextEvent() {
    std::unique_lock lock(mu_);
    arrived_.wait(lock, [this] { return !events_.empty(); });
    Event event = std::move(events_.front());
    events_.pop_front();
    return event;
}

}  // namespace nimbrel::cli
