// Calls the page's methods in order, as the page does, and prints each answer
// on a line of its own: the service's own answers for the page's tests
// (scripts/page-records.py). A step "wait:NAME" waits for that event instead
// and prints nothing. Dialogs answer as if cancelled; drops never come; a
// folder to show is taken as shown.
// Usage: nimbrel_page_calls METHOD ARGS_JSON [METHOD ARGS_JSON | wait:NAME]...
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "app/methods.hpp"
#include "app/page.hpp"

namespace {

using namespace nimbrel;

class QuietShell : public app::Shell {
public:
    Result<std::vector<std::string>> OpenFilesDialog(const std::string&) override { return std::vector<std::string>{}; }
    Result<std::string> OpenFolderDialog(const std::string&, const std::string&) override { return std::string(); }
    Result<std::string> SaveFileDialog(const app::SaveDialogOptions&) override { return std::string(); }
    void Emit(const std::string& name, const std::vector<std::string>&) override {
        std::lock_guard lock(mu_);
        heard_.push_back(name);
        cv_.notify_all();
    }
    void OnFileDrop(app::DropHandler) override {}
    Status ShowFolder(const std::string&) override { return {}; }

    // False when the event has not come within a minute.
    bool WaitFor(const std::string& name) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, std::chrono::minutes(1), [&] {
            for (const auto& heard : heard_)
                if (heard == name) return true;
            return false;
        });
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::string> heard_;
};

}  // namespace

int main(int argc, char** argv) {
    QuietShell shell;
    app::App service;
    app::Page page(service, shell);
    page.Startup(Context::Background());
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        if (step.rfind("wait:", 0) == 0) {
            if (!shell.WaitFor(step.substr(5))) {
                std::fprintf(stderr, "no %s event came\n", step.substr(5).c_str());
                return 1;
            }
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s: no arguments given\n", step.c_str());
            return 2;
        }
        const auto answer = app::CallMethod(page, step, argv[++i]);
        if (!answer) {
            std::fprintf(stderr, "%s: %s\n", step.c_str(), answer.message().c_str());
            return 1;
        }
        std::printf("%s\n", answer->c_str());
    }
    return 0;
}
