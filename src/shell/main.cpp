// Nimbrel's desktop program: one window showing the page, bound to the one
// service object. Files and folders named on the command line are added to
// the queue.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "shell/arguments.hpp"
#include "shell/run.hpp"

int main(int argc, char** argv) {
    using namespace nimbrel;
    auto options = shell::ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!options) {
        std::fprintf(stderr, "Error: %s\n", options.message().c_str());
        return 1;
    }

    auto app = std::make_unique<app::App>();
    auto [ctx, cancel] = Context::Root();
    if (Status run = shell::Run(*app, ctx, *options); !run) {
        std::fprintf(stderr, "Error: %s\n", run.message().c_str());
        return 1;
    }
    // The window is closed, or the instance already running took the files. A
    // cleaning batch still running is cancelled, and the process leaves without
    // waiting for it (or for any call still under way): the service is
    // deliberately not destroyed, as that would wait.
    cancel();
    app->CancelClean();
    static_cast<void>(app.release());
    std::fflush(nullptr);
    _exit(0);
}
