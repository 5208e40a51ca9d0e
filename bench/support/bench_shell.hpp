#pragma once
// The desktop as the benchmarks need it: no dialogs, and the results of each
// finished cleaning batch ("clean:done") handed over in order.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/shell.hpp"

namespace nimbrel::bench {

class BenchShell : public app::Shell {
public:
    Result<std::vector<std::string>> OpenFilesDialog(const std::string&) override;
    Result<std::string> OpenFolderDialog(const std::string&) override;
    Result<std::string> SaveFileDialog(const app::SaveDialogOptions&) override;
    void Emit(const std::string& name, const std::vector<std::string>& items) override;
    void OnFileDrop(app::DropHandler) override {}

    // The JSON results of the oldest batch not yet taken, waiting for it up to
    // `limit`; nothing when none came.
    std::optional<std::string> TakeCleanDone(std::chrono::seconds limit);

private:
    std::mutex mu_;
    std::condition_variable arrived_;
    std::deque<std::string> done_;
};

}  // namespace nimbrel::bench
