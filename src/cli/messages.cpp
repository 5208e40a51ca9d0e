#include "cli/messages.hpp"

#include <cstdio>

#include "cli/terminal_text.hpp"

namespace nimbrel::cli {

std::string MessageLine(std::string_view message) { return std::string(kProgramPrefix) + OneLine(message); }

void PrintMessage(std::string_view message, bool eraseProgress) {
    // One write, so that a message from another thread cannot land inside it.
    const std::string line = (eraseProgress ? "\r\033[K" : "") + MessageLine(message) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace nimbrel::cli
