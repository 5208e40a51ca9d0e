#include "cli/terminal_shell.hpp"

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

void TerminalShell::Emit(const std::string& name, const std::vector<std::string>& items) {
    std::lock_guard lock(mu_);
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
