#pragma once
// The clean engine: one batch of files cleaned to copies or in place, each
// written file inspected again to verify what is left.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/context.hpp"
#include "base/result.hpp"
#include "cleaner/remux.hpp"
#include "exiftool/runner.hpp"
#include "model/records.hpp"
#include "scanner/scan.hpp"

namespace nimbrel::cleaner {

using ProgressFunc = std::function<void(int64_t index, int64_t total, const model::CleanFileResult& result)>;

// The steps of one file's clean. ExifTool writes into Nimbrel's private
// workspace, a PDF is rewritten there, the result is verified there (and
// written again by each leftover pass); only a verified file leaves the
// workspace: a copy moves to its name, a file cleaned in place replaces its
// source. A video whose timed tracks go is first remuxed without them.
enum class Stage { Remux, Write, PdfRewrite, Verify, LeftoverPass, Move, Replace };
// Heard as a file reaches a step, before the step runs, with the path it works on.
using StageFunc = std::function<void(Stage stage, const std::string& path)>;
// Told of what a killed run left behind and this batch removed.
using NoticeFunc = std::function<void(const std::string& text)>;

namespace detail {
struct OpenFolder;
struct OpenSource;
class Workspace;
}  // namespace detail

struct Engine {
    scanner::Engine Scanner;
    exiftool::Runner Runner;
    // Empty but in tests, which cancel a batch at a chosen step with it: most
    // steps run too briefly to be caught from outside.
    StageFunc AtStage;
    NoticeFunc Notice;
    // Removes a video's timed metadata tracks.
    FfmpegTool Ffmpeg = FindFfmpeg();

    std::vector<model::CleanFileResult> CleanBatch(const Context& ctx, const model::CleanRequest& request,
                                                   const std::vector<model::FileEntryPtr>& entries,
                                                   const ProgressFunc& progress) const;

private:
    struct Batch;
    struct PackageJob;
    model::CleanFileResult cleanOne(const Context& ctx, const model::FileEntry& entry, Batch& batch) const;
    model::CleanFileResult cleanToCopy(const Context& ctx, const model::FileEntry& entry,
                                       const detail::OpenSource& source, Batch& batch,
                                       model::CleanFileResult result) const;
    model::CleanFileResult cleanInPlace(const Context& ctx, const model::FileEntry& entry,
                                        const detail::OpenSource& source, Batch& batch,
                                        model::CleanFileResult result) const;
    // Writes the cleaned file into the workspace under `cleanedName` and
    // verifies it there; a cancel fails with ErrorKind::Cancelled.
    Status cleanInto(const Context& ctx, const model::FileEntry& entry, const detail::OpenSource& source,
                     const detail::Workspace& workspace, const std::string& cleanedName, const Batch& batch,
                     model::CleanFileResult& result) const;
    // Writes the Office or OpenDocument package `source` of the workspace,
    // cleaned, as `written`, and checks that its text is unchanged.
    Status cleanPackage(const Context& ctx, const model::FileEntry& entry, const detail::Workspace& workspace,
                        const std::string& source, const std::string& written, const model::CleanRequest& request,
                        const std::vector<std::string>& args) const;
    // The video `source` remuxed without its timed tracks, then given back
    // by ExifTool what the request keeps, as the workspace's written file.
    Status writeVideoWithoutTracks(const Context& ctx, const model::FileEntry& entry, const detail::OpenSource& source,
                                   const detail::Workspace& workspace, const Batch& batch) const;
    // ExifTool's write of the workspace's `copy` as its written file, and the
    // PDF rewrite after it.
    Status writeWithExifTool(const Context& ctx, const model::FileEntry& entry, const detail::Workspace& workspace,
                             const std::string& copy, const Batch& batch) const;
    // Reads the file at `path` into `result`; a failure when it cannot be read whole.
    Status verify(const Context& ctx, const std::string& path, model::CleanFileResult& result) const;
    // Verifies the written file and goes after whatever the request promised
    // to remove but the file still holds; a failure when something is left.
    Status verifyPromise(const Context& ctx, const detail::Workspace& workspace, const std::string& name,
                         const model::CleanRequest& request, model::CleanFileResult& result) const;
    // One more write of the workspace's file `name` with `args`, in its place.
    Status rewriteInWorkspace(const Context& ctx, const detail::Workspace& workspace, const std::string& name,
                              const std::vector<std::string>& args) const;
    void reach(Stage stage, const std::string& path) const;
    void sweep(const detail::OpenFolder& folder, Batch& batch) const;
    std::map<std::string, std::string> familiesOf(const Context& ctx, const std::string& path,
                                                  const std::vector<model::MetadataEntry>& entries) const;
};

}  // namespace nimbrel::cleaner
