#include "cleaner/remux.hpp"

#include <glib.h>

#include <vector>

#include "base/paths.hpp"

namespace nimbrel::cleaner {
FfmpegTool FindFfmpeg() {
    gchar* found = g_find_program_in_path("ffmpeg");
    FfmpegTool tool{found ? found : "", {}};
    g_free(found);
    return tool;
}
Status RemoveDataTracks(const Context& ctx, const FfmpegTool& ffmpeg, const std::string& input,
                        const std::string& output, int64_t) {
    if (ctx.Cancelled()) return MakeError(ErrorKind::Cancelled, "cancelled");
    if (ffmpeg.Path.empty()) return MakeError(ErrorKind::SpawnFailed, "ffmpeg is not installed");
    const std::string ext = LowerExtension(output);
    const std::string muxer = ext == ".mov" ? "mov" : ext == ".3gp" ? "3gp" : "mp4";
    const std::string in = "file:" + input, out = "file:" + output;
    std::vector<const char*> argv = {ffmpeg.Path.c_str(),
                                     "-nostdin",
                                     "-v",
                                     "error",
                                     "-n",
                                     "-i",
                                     in.c_str(),
                                     "-map",
                                     "0",
                                     "-map",
                                     "-0:d",
                                     "-c",
                                     "copy",
                                     "-map_metadata:g",
                                     "-1",
                                     "-map_metadata:s",
                                     "-1",
                                     "-map_chapters",
                                     "0",
                                     "-fflags",
                                     "+bitexact",
                                     "-f",
                                     muxer.c_str(),
                                     out.c_str(),
                                     nullptr};
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr,
                      nullptr, &err, &status, &error)) {
        std::string m = error->message;
        g_error_free(error);
        return MakeError(ErrorKind::SpawnFailed, "could not start ffmpeg at " + ffmpeg.Path + ": " + m);
    }
    std::string text = err ? err : "";
    g_free(err);
    if (!g_spawn_check_wait_status(status, nullptr)) return MakeError("ffmpeg could not rewrite the video: " + text);
    return {};
}
}  // namespace nimbrel::cleaner
