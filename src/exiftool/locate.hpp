#pragma once
// Finds the ExifTool executable at start-up. The program search path is never
// consulted: only the variable, the folders beside the application, and the
// fixed places where Linux distributions install it.
#include <string>
#include <vector>

#include "base/result.hpp"

namespace nimbrel::exiftool {

inline constexpr const char* kPathVariable = "NIMBREL_EXIFTOOL_PATH";
inline constexpr const char* kExecutableName = "exiftool";
inline const std::vector<std::string> kSystemPaths = {"/usr/bin/exiftool", "/usr/local/bin/exiftool"};

Result<std::string> Locate();

// Location given the running executable's path, the variable's value and the
// fixed system paths tried last.
Result<std::string> locateFromExecutable(const std::string& executable, const std::string& variable,
                                         const std::vector<std::string>& systemPaths);
Result<std::string> searchUpward(const std::string& start, const std::string& relative);
bool fileExists(const std::string& path);

}  // namespace nimbrel::exiftool
