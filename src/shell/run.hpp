#pragma once
// The desktop program: opens the window with the page, starts the service
// and runs until the window is closed; or, when the program already runs in
// this session, hands the files to it.
#include <string>
#include <vector>

#include "app/app.hpp"
#include "base/context.hpp"
#include "base/result.hpp"

namespace nimbrel::shell {

struct Options {
    // Started by WebDriver: allow remote control of the web view.
    bool Automation = false;
    // Absolute paths of files and folders to add to the queue.
    std::vector<std::string> Paths;
};

// Returns once the window has been closed, or at once when another instance
// took the paths; or fails (no display, for one) before any window opens. `app` and `ctx` outlive the run and every
// thread it starts.
Status Run(app::App& app, Context ctx, const Options& options);

}  // namespace nimbrel::shell
