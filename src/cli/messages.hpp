#pragma once
// What the program says on standard error: every message (an error, a
// warning, a notice, an interrupt acknowledged) is one line that starts with
// the program's name, so that it reads apart from a script's own output.
// Results go to standard output and carry no name.
#include <string>
#include <string_view>

namespace nimbrel::cli {

inline constexpr std::string_view kProgramPrefix = "nimbrel-cli: ";

// "nimbrel-cli: MESSAGE", the message escaped onto one line for the terminal.
std::string MessageLine(std::string_view message);

// Writes MessageLine(message) and a line feed to standard error, after
// erasing a progress line drawn there when `eraseProgress`.
void PrintMessage(std::string_view message, bool eraseProgress = false);

}  // namespace nimbrel::cli
