#pragma once
// The clean engine: one batch of files cleaned to copies or in place, each
// written file inspected again to verify what is left.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/context.hpp"
#include "base/result.hpp"
#include "exiftool/runner.hpp"
#include "model/records.hpp"
#include "scanner/scan.hpp"

namespace nimbrel::cleaner {

using ProgressFunc = std::function<void(int64_t index, int64_t total, const model::CleanFileResult& result)>;

// The steps of one file's clean. A copy is written, rewritten when a PDF,
// moved to its name and verified; a file in place is written, rewritten when a
// PDF, replaced and verified. Each leftover pass writes again: Write,
// PdfRewrite and Replace over the written file.
enum class Stage { Write, PdfRewrite, Replace, Move, Verify, LeftoverPass };
// Heard as a file reaches a step, before the step runs, with the path it works on.
using StageFunc = std::function<void(Stage stage, const std::string& path)>;

struct Engine {
    scanner::Engine Scanner;
    exiftool::Runner Runner;
    // Empty but in tests, which cancel a batch at a chosen step with it: most
    // steps run too briefly to be caught from outside.
    StageFunc AtStage;

    std::vector<model::CleanFileResult> CleanBatch(const Context& ctx, const model::CleanRequest& request,
                                                   const std::vector<model::FileEntryPtr>& entries,
                                                   const ProgressFunc& progress) const;

private:
    model::CleanFileResult cleanOne(const Context& ctx, const model::FileEntry& entry,
                                    const std::vector<std::string>& args, const model::CleanRequest& request) const;
    model::CleanFileResult cleanToCopy(const Context& ctx, const model::FileEntry& entry,
                                       const std::vector<std::string>& args, const model::CleanRequest& request,
                                       model::CleanFileResult result) const;
    model::CleanFileResult cleanInPlace(const Context& ctx, const model::FileEntry& entry,
                                        const std::vector<std::string>& args, const model::CleanRequest& request,
                                        model::CleanFileResult result) const;
    // Cleans the regular file `target` (status `st`) in place; the failure text, if any.
    std::optional<std::string> rewrite(const Context& ctx, const std::string& target, const struct stat& st,
                                       const std::vector<std::string>& args) const;
    bool verify(const Context& ctx, const std::string& path, model::CleanFileResult& result) const;
    // Verifies a written file and goes after whatever the request promised to
    // remove but the file still holds; false when something is left.
    bool verifyPromise(const Context& ctx, const std::string& path, const model::CleanRequest& request,
                       model::CleanFileResult& result) const;
    // A further write to a file that is already ours: the targeted passes.
    bool rewriteInPlace(const Context& ctx, const std::string& path, const std::vector<std::string>& args) const;
    void reach(Stage stage, const std::string& path) const;
    std::map<std::string, std::string> familiesOf(const Context& ctx, const std::string& path,
                                                  const std::vector<model::MetadataEntry>& entries) const;
};

}  // namespace nimbrel::cleaner
