#include "shell/arguments.hpp"

#include <glib.h>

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

Result<Options> ParseArguments(const std::vector<std::string>& args) {
    Options options;
    bool optionsEnded = false;
    for (const auto& arg : args) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--automation") {
            options.Automation = true;
        } else if (arg.empty()) {
            // Names no file (resolved, it would stand for the current folder);
            // an unset variable in a launcher gives one, and the window still opens.
            continue;
        } else if (!optionsEnded && arg[0] == '-') {
            return MakeError("unknown argument \"" + arg + "\"");
        } else {
            options.Paths.push_back(absolutePath(arg));
        }
    }
    return options;
}

}  // namespace nimbrel::shell
