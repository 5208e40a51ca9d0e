#include "shell/arguments.hpp"

#include <glib.h>

#include "base/version.hpp"

namespace nimbrel::shell {

namespace {

std::string absolutePath(const std::string& path) {
    // Lexical, like GIO's own handling of command-line files: "." and ".." are
    // folded and the file need not exist yet (the add reports it missing).
    gchar* absolute = g_canonicalize_filename(path.c_str(), nullptr);
    std::string result(absolute);
    g_free(absolute);
    return result;
}

}  // namespace

Result<Arguments> ParseArguments(const std::vector<std::string>& args) {
    Arguments parsed;
    bool optionsEnded = false;
    for (const auto& arg : args) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--help") {
            return Arguments{.Wanted = Arguments::Action::ShowHelp};
        } else if (!optionsEnded && arg == "--version") {
            return Arguments{.Wanted = Arguments::Action::ShowVersion};
        } else if (!optionsEnded && arg == "--automation") {
            parsed.Window.Automation = true;
        } else if (arg.empty()) {
            // Names no file (resolved, it would stand for the current folder);
            // an unset variable in a launcher gives one, and the window still opens.
            continue;
        } else if (!optionsEnded && arg[0] == '-') {
            return MakeError("unknown option '" + arg + "'");
        } else {
            parsed.Window.Paths.push_back(absolutePath(arg));
        }
    }
    return parsed;
}

std::string UsageText() {
    return "Usage: nimbrel [FILE|FOLDER...]\n"
           "\n"
           "Inspect and remove the metadata of photos, videos, PDF and Office files,\n"
           "offline. Opens the Nimbrel window and adds the files and folders named to\n"
           "its queue; when Nimbrel is already open, they are added to its window.\n"
           "\n"
           "Options:\n"
           "  --help       Print this help and exit.\n"
           "  --version    Print the version and exit.\n"
           "  --           Every argument after it is a file or folder.\n"
           "\n"
           "nimbrel-cli does the same from a terminal.\n";
}

std::string VersionText() { return std::string("nimbrel ") + kVersion + "\n"; }

}  // namespace nimbrel::shell
