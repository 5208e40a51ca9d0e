#pragma once
// The desktop as the command line sees it: dialogs answer at once without
// asking anybody, and events queue up for the main thread to read.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/shell.hpp"

namespace nimbrel::cli {

struct Event {
    std::string Name;
    std::vector<std::string> Items;  // each one JSON text, as emitted
};

class TerminalShell : public app::Shell {
public:
    // What the save dialog answers: the report file named on the command line.
    void SetSavePath(std::string path);

    Result<std::vector<std::string>> OpenFilesDialog(const std::string& title) override;
    Result<std::string> OpenFolderDialog(const std::string& title) override;
    Result<std::string> SaveFileDialog(const app::SaveDialogOptions& options) override;
    void Emit(const std::string& name, const std::vector<std::string>& items) override;
    void OnFileDrop(app::DropHandler handler) override;

    // Blocks until an event has arrived and takes the oldest one.
    Event NextEvent();
    // Receives "files:progress" (done, total) as it comes instead of the
    // queue; an empty function puts such events back in the queue.
    void OnAddProgress(std::function<void(int64_t done, int64_t total)> listener);

private:
    std::mutex mu_;
    std::condition_variable arrived_;
    std::deque<Event> events_;
    std::string savePath_;
    std::function<void(int64_t, int64_t)> addProgress_;
};

}  // namespace nimbrel::cli
