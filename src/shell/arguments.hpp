#pragma once
// The desktop program's command line: --help, --version, the option WebDriver
// starts it with, then files and folders to add to the queue.
#include <string>
#include <vector>

#include "base/result.hpp"
#include "shell/run.hpp"

namespace nimbrel::shell {

// What the command line asks for.
struct Arguments {
    enum class Action { OpenWindow, ShowHelp, ShowVersion };
    Action Wanted = Action::OpenWindow;
    // For OpenWindow.
    Options Window;
};

// `args` without the program's name. "--help" or "--version" answers at once,
// whatever follows. "--" ends the options; anything else starting with "-"
// before it is refused as an unknown option, and an empty argument passed
// over. Paths come back absolute, resolved against the current folder, since
// another instance may be the one to add them.
[[nodiscard]] Result<Arguments> ParseArguments(const std::vector<std::string>& args);

// The text --help prints, ending in a newline.
std::string UsageText();

// The line --version prints: "nimbrel VERSION", ending in a newline.
std::string VersionText();

}  // namespace nimbrel::shell
