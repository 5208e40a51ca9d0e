#pragma once
// PROVISIONAL: replaced by the child-process based remux.
#include <cstdint>
#include <string>

#include "base/context.hpp"
#include "base/result.hpp"
#include "exiftool/runner.hpp"

namespace nimbrel::cleaner {
struct FfmpegTool {
    std::string Path;
    exiftool::RunLimits Limits;
};
FfmpegTool FindFfmpeg();
[[nodiscard]] Status RemoveDataTracks(const Context& ctx, const FfmpegTool& ffmpeg, const std::string& input,
                                      const std::string& output, int64_t inputSize);
}  // namespace nimbrel::cleaner
