/*
 * Prints the program's own version first, then the engine's version or the reason it is not
 * available.
 */
#include <cstdio>

#include "base/version.hpp"
#include "cli/commands.hpp"
#include "cli/messages.hpp"
#include "cli/terminal_text.hpp"

namespace nimbrel::cli {

int RunVersion(app::App& app) {
    std::printf("nimbrel-cli %s\n", kVersion);
    // Flushed so this line is out before the engine is queried.
    std::fflush(stdout);
    const auto status = app.GetEngineStatus();
    if (!status.Ready) {
        PrintMessage("ExifTool engine is not available: " + status.Error);
        return kExitUsage;
    }
    std::printf("ExifTool %s\n", OneLine(status.Version).c_str());
    return kExitOk;
}

}  // namespace nimbrel::cli
