// Nimbrel's desktop program: one window showing the page, bound to the one
// service object.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/app.hpp"
#include "shell/run.hpp"

int main(int argc, char** argv) {
    using namespace nimbrel;
    shell::Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0) {
            options.automation = true;
        } else {
            std::fprintf(stderr, "Error: unknown argument \"%s\"\n", argv[i]);
            return 1;
        }
    }

    auto app = std::make_unique<app::App>();
    auto [ctx, cancel] = Context::Root();
    if (Status run = shell::Run(*app, ctx, options); !run) {
        std::fprintf(stderr, "Error: %s\n", run.message().c_str());
        return 1;
    }
    // The window is closed. A cleaning batch still running is cancelled, and the
    // process leaves without waiting for it (or for any call still under way):
    // the service is deliberately not destroyed, as that would wait.
    cancel();
    app->CancelClean();
    static_cast<void>(app.release());
    std::fflush(nullptr);
    _exit(0);
}
