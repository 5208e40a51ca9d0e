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
    // Exit status 2, as for any program given an option it does not know.
    constexpr int kUsageError = 2;
    auto arguments = shell::ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!arguments) {
        std::fprintf(stderr, "nimbrel: %s\nTry 'nimbrel --help' for more information.\n", arguments.message().c_str());
        return kUsageError;
    }
    // Answered without a window, so without a display.
    switch (arguments->Wanted) {
        case shell::Arguments::Action::ShowHelp:
            std::fputs(shell::UsageText().c_str(), stdout);
            return 0;
        case shell::Arguments::Action::ShowVersion:
            std::fputs(shell::VersionText().c_str(), stdout);
            return 0;
        case shell::Arguments::Action::OpenWindow:
            break;
    }

    auto app = std::make_unique<app::App>();
    auto [ctx, cancel] = Context::Root();
    if (Status run = shell::Run(*app, ctx, arguments->Window); !run) {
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
