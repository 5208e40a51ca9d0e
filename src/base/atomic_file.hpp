#pragma once
// Replacing a file whole or not at all: the content goes to a temporary file
// in the same folder, which is renamed over the target only once it has been
// written and closed. On failure the temporary is deleted and the target is
// left as it was. Only a regular file, or a link that leads to one (the link
// is replaced, never written through), is ever replaced: anything else at the
// name fails with "not a regular file: PATH".
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace nimbrel {

// Receives the file's bytes, in order; returns the first write error.
using ByteSink = std::function<Status(std::string_view bytes)>;

// `produce` writes the whole content through the sink it is given. New files
// get `mode` (less the process's umask).
Status WriteFileAtomically(const std::string& path, mode_t mode, const std::function<Status(const ByteSink&)>& produce);

}  // namespace nimbrel
