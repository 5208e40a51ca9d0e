#pragma once
// A stand-in for the desktop: answers dialogs and the file manager as a test
// asks, records the calls, and collects the events the service emits.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/methods.hpp"
#include "app/page.hpp"
#include "app/shell.hpp"

namespace nimbrel::testing {

struct Event {
    std::string name;
    std::vector<nlohmann::json> items;
};

class FakeShell : public app::Shell {
public:
    Result<std::vector<std::string>> filesAnswer = std::vector<std::string>{};
    Result<std::string> folderAnswer = std::string();
    Result<std::string> saveAnswer = std::string();
    std::vector<std::string> dialogCalls;  // "files:TITLE", "folder:TITLE", "save:TITLE|NAME|FILTER|PATTERN"
    app::DropHandler drop;
    Status showFolderAnswer;
    std::vector<std::string> shownFolders;
    // Runs inside Emit, on the emitting thread, before the event is stored.
    std::function<void(const Event&)> onEmit;

    Result<std::vector<std::string>> OpenFilesDialog(const std::string& title) override {
        record("files:" + title);
        return filesAnswer;
    }
    Result<std::string> OpenFolderDialog(const std::string& title, const std::string& startFolder) override {
        record("folder:" + title + (startFolder.empty() ? "" : "|" + startFolder));
        return folderAnswer;
    }
    Result<std::string> SaveFileDialog(const app::SaveDialogOptions& o) override {
        std::string filters;
        for (const auto& f : o.Filters) filters += "|" + f.DisplayName + "|" + f.Pattern;
        record("save:" + o.Title + "|" + o.DefaultFilename + filters);
        return saveAnswer;
    }
    void Emit(const std::string& name, const std::vector<std::string>& items) override {
        Event e{name, {}};
        for (const auto& item : items) e.items.push_back(nlohmann::json::parse(item));
        if (onEmit) onEmit(e);
        std::lock_guard lock(mu_);
        events_.push_back(std::move(e));
        cv_.notify_all();
    }
    void OnFileDrop(app::DropHandler handler) override { drop = std::move(handler); }
    Status ShowFolder(const std::string& path) override {
        std::lock_guard lock(mu_);
        shownFolders.push_back(path);
        return showFolderAnswer;
    }

    // Waits until an event of that name has arrived (at most 60 s) and
    // returns all events so far. An event that never comes fails the test and
    // ends it here, before a caller reads events that are not there.
    std::vector<Event> waitFor(const std::string& name, size_t count = 1) {
        std::unique_lock lock(mu_);
        if (!cv_.wait_for(lock, std::chrono::seconds(60), [&] { return countLocked(name) >= count; })) {
            ADD_FAILURE() << "waited 60 s for " << count << " \"" << name << "\" event(s), got " << countLocked(name);
            throw std::runtime_error("no " + name + " event");
        }
        return events_;
    }
    std::vector<Event> events() {
        std::lock_guard lock(mu_);
        return events_;
    }
    std::vector<Event> named(const std::string& name) {
        std::vector<Event> out;
        for (auto& e : events())
            if (e.name == name) out.push_back(e);
        return out;
    }

private:
    void record(const std::string& call) {
        std::lock_guard lock(mu_);
        dialogCalls.push_back(call);
    }
    size_t countLocked(const std::string& name) const {
        size_t n = 0;
        for (const auto& e : events_) n += e.name == name;
        return n;
    }
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Event> events_;
};

// Calls a page method as the page does; a failed call fails the test.
inline nlohmann::json CallPage(app::Page& page, const std::string& method, const nlohmann::json& args) {
    auto r = app::CallMethod(page, method, args.dump());
    EXPECT_TRUE(r.ok()) << method << ": " << (r ? "" : r.message());
    return r ? nlohmann::json::parse(*r) : nlohmann::json();
}

}  // namespace nimbrel::testing
