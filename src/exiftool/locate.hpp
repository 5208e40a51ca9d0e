#pragma once
// Finds the ExifTool executable at start-up. The program search path is never
// consulted: only the variable, the folders beside the application, and the
// fixed places where Linux distributions install it.
#include <string>
#include <vector>

#include "base/result.hpp"

namespace nimbrel::exiftool {

// The variable that names the executable; users set it, so it is public.
inline constexpr const char* kPathVariable = "NIMBREL_EXIFTOOL_PATH";

Result<std::string> Locate();

namespace detail {
// Location given the running executable's path, the variable's value and the
// fixed system paths tried last.
Result<std::string> LocateFromExecutable(const std::string& executable, const std::string& variable,
                                         const std::vector<std::string>& systemPaths);
}  // namespace detail

}  // namespace nimbrel::exiftool
