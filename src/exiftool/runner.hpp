#pragma once
// Runs ExifTool: one child process per call, argument lists passed as lists.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/context.hpp"
#include "base/result.hpp"

namespace nimbrel::exiftool {

// A failed run; its message is what the user sees of every ExifTool failure.
struct RunError {
    std::vector<std::string> Args;
    int64_t ExitCode = -1;
    std::string Stderr;

    std::string Error() const;
};

// Standard output of a run and, when it failed, why.
struct RunOutput {
    std::string Stdout;
    std::optional<RunError> Err;

    bool ok() const { return !Err.has_value(); }
};

// A path handed to ExifTool must never read as an option: ExifTool takes any
// argument that begins with "-" (or U+2212) as one, so relative paths get "./".
std::string PathArgument(const std::string& path);

struct Runner {
    std::string Path;

    RunOutput ReadJSON(const Context& ctx, const std::string& path) const;
    Result<std::string> Version(const Context& ctx) const;
    std::optional<RunError> WriteArgs(const Context& ctx, const std::string& source, const std::string& output,
                                      const std::vector<std::string>& removalArgs) const;
    // Passes -overwrite_original: otherwise ExifTool leaves an untracked
    // "NAME_original" copy (every tag included) beside the file.
    std::optional<RunError> WriteArgsInPlace(const Context& ctx, const std::string& path,
                                             const std::vector<std::string>& removalArgs) const;

    RunOutput run(const Context& ctx, const std::vector<std::string>& args) const;
};

Runner NewRunner(std::string path);

}  // namespace nimbrel::exiftool
