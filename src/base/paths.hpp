#pragma once
// The small path and error helpers every part that touches files needs, in one place.
#include <cerrno>
#include <cstring>
#include <string>

#include "base/result.hpp"

namespace nimbrel {

// The folder part of `path`: "." without one, "/" for a name at the root.
inline std::string ParentFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// "OP PATH: system message", the form of every failed system call we report.
inline Error SystemError(const std::string& op, const std::string& path, int err) {
    return MakeError(op + " " + path + ": " + std::strerror(err));
}

}  // namespace nimbrel
