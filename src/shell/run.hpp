#pragma once
// The desktop program: opens the window with the page, starts the service
// and runs until the window is closed.
#include "app/app.hpp"
#include "base/context.hpp"
#include "base/result.hpp"

namespace nimbrel::shell {

struct Options {
    // Started by WebDriver: allow remote control of the web view.
    bool automation = false;
};

// Returns once the window has been closed, or fails (no display, for one)
// before any window opens. `app` and `ctx` outlive the run and every thread
// it starts.
Status Run(app::App& app, Context ctx, const Options& options);

}  // namespace nimbrel::shell
