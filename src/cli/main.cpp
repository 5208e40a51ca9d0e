// nimbrel-cli: the service the window drives, driven from a terminal.
#include "app/app.hpp"
#include "cli/commands.hpp"
#include "cli/messages.hpp"
#include "cli/options.hpp"
#include "cli/service_events.hpp"
#include "settings/store.hpp"

int main(int argc, char** argv) {
    using namespace nimbrel;
    // Outlives the service: a batch's last event may still be on its way.
    cli::ServiceEvents events;
    app::App app;
    // The settings as the window gets them, each value that was replaced said once.
    const settings::Loaded loaded = settings::Load();
    for (const auto& message : loaded.Invalid) cli::PrintMessage("warning: " + message);
    const auto parsed = cli::ParseCommandLine(argc, argv, loaded.Settings);
    if (!parsed.ToRun) return parsed.ExitStatus;
    const cli::Invocation& run = *parsed.ToRun;

    auto [ctx, cancel] = Context::Root();
    app.Startup(events.Observer(), ctx);
    int status = cli::kExitOk;
    switch (run.Which) {
        case cli::Command::Version:
            status = cli::RunVersion(app);
            break;
        case cli::Command::Inspect:
            status = cli::RunInspect(app, events, run.Paths, run.Inspect);
            break;
        case cli::Command::Clean:
            status = cli::RunClean(app, events, run.Paths, run.Clean, cancel);
            break;
        case cli::Command::Report:
            status = cli::RunReport(app, events, run.Paths, run.Report);
            break;
    }
    cancel();
    return status;
}
