/*
 * Stands in for the desktop: dialogs answer at once with empty successes, and the payload of each
 * "clean:done" event waits in a mutex-guarded queue until TakeCleanDone collects it, oldest first.
 */
#include "support/bench_shell.hpp"

namespace nimbrel::bench {

Result<std::vector<std::string>> BenchShell::OpenFilesDialog(const std::string&) {
    return std::vector<std::string>{};
}

Result<std::string> BenchShell::OpenFolderDialog(const std::string&) { return std::string(); }

Result<std::string> BenchShell::SaveFileDialog(const app::SaveDialogOptions&) { return std::string(); }

void BenchShell::Emit(const std::string& name, const std::vector<std::string>& items) {
    // Other events are dropped before the lock is taken; the emptiness test also guards items[0]
    // below.
    if (name != "clean:done" || items.empty()) return;
    std::lock_guard lock(mu_);
    done_.push_back(items[0]);
    arrived_.notify_all();
}

std::optional<std::string> BenchShell::TakeCleanDone(std::chrono::seconds limit) {
    std::unique_lock lock(mu_);
    if (!arrived_.wait_for(lock, limit, [this] { return !done_.empty(); })) return std::nullopt;
    std::string results = std::move(done_.front());
    done_.pop_front();
    return results;
}

}  // namespace nimbrel::bench
