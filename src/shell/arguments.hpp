#pragma once
// The desktop program's command line: its one option, then files and folders
// to add to the queue.
#include <string>
#include <vector>

#include "base/result.hpp"
#include "shell/run.hpp"

namespace nimbrel::shell {

// `args` without the program's name. "--" ends the options; anything else
// starting with "-" before it is refused, and an empty argument passed over. Paths come back absolute, resolved
// against the current folder, since another instance may be the one to add them.
[[nodiscard]] Result<Options> ParseArguments(const std::vector<std::string>& args);

}  // namespace nimbrel::shell
