#pragma once
// ExifTool reads a video's timed metadata tracks (a GPS track, motion data)
// but cannot delete them. ffmpeg copies the file without them, every audio
// and video packet as it is, with no re-encoding.
#include <cstdint>
#include <string>

#include "base/context.hpp"
#include "base/result.hpp"
#include "exiftool/runner.hpp"

namespace nimbrel::cleaner {

struct FfmpegTool {
    std::string Path;  // empty: ffmpeg was not found
    // The same deadline for the file's size and the same output caps as ExifTool's runs.
    exiftool::RunLimits Limits;
};

// ffmpeg from $NIMBREL_FFMPEG_PATH when it is set and not empty (an absolute
// path, or none), else /usr/bin/ffmpeg or /usr/local/bin/ffmpeg; Path is
// empty when there is none.
FfmpegTool FindFfmpeg();

// Writes `output`, a new file (an existing one is never replaced), as `input`
// without its data streams. Every audio, video and subtitle packet is copied
// as it is, the display matrix (rotation) and the chapters stay, and no file-
// or stream-level metadata is copied; ffmpeg adds no encoder tag of its own.
// The container follows the output's extension: .mov QuickTime, .3gp 3GP,
// anything else MP4. `input` may be "/proc/PID/fd/N", the caller's open file.
// The run has the time limit of Limits for `inputSize` (or the context's
// earlier deadline). A failed or cancelled run leaves no output file.
[[nodiscard]] Status RemoveDataTracks(const Context& ctx, const FfmpegTool& ffmpeg, const std::string& input,
                                      const std::string& output, int64_t inputSize);

}  // namespace nimbrel::cleaner
