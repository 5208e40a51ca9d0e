#include "cleaner/clean.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/new_file.hpp"
#include "base/parallel.hpp"
#include "base/paths.hpp"
#include "cleaner/filename.hpp"
#include "cleaner/leftovers.hpp"
#include "cleaner/pdf_rewrite.hpp"
#include "cleaner/placement.hpp"
#include "cleaner/profile.hpp"
#include "cleaner/removed.hpp"
#include "exiftool/pool.hpp"
#include "scanner/classify.hpp"

namespace nimbrel::cleaner {

using detail::blockRemovalArgs;
using detail::findLeftovers;
using detail::leftoverError;
using detail::MakeBackup;
using detail::MoveToFreeName;
using detail::OutputName;
using detail::parseFamilies;
using detail::RewritePdf;
using detail::targetedRemovalArgs;
using detail::WriteBack;
using detail::WriteTemporary;

namespace {

constexpr mode_t kFolderMode = 0755;
constexpr auto kRecoveryInspectionLimit = std::chrono::seconds(15);

constexpr const char* kCancelled = "cancelled";
constexpr const char* kNoArguments = "no metadata categories selected to remove";
constexpr const char* kNotFinalized = "cleaned file could not be finalized: ";
constexpr const char* kBackupFailed = "could not create backup, aborting before touching the original: ";
constexpr const char* kInPlaceFailed =
    "in-place cleaning failed; inspect the current file and use the backup if needed: ";
constexpr const char* kNoTemporary = "could not create a temporary folder for the cleaned file: ";
constexpr const char* kNotVerified = "metadata removal ran, but Nimbrel could not verify the result: ";

std::string readOnlyMessage(const std::string& ext) {
    return "Nimbrel can inspect " + ext +
           " files but ExifTool cannot write/remove metadata from this format; only read-only inspection is "
           "supported for it";
}

bool isPdf(const std::string& path) { return LowerExtension(path) == ".pdf"; }

// Releases a context's resources when the scope ends, on every way out.
struct ReleaseOnExit {
    std::function<void()> release;
    ~ReleaseOnExit() { release(); }
};

std::string describeCleanError(const exiftool::RunError& error) { return error.Describe(); }

// A file the batch's cancel stopped: what it had done is undone, so nothing
// but its identity and its count before is said about it.
model::CleanFileResult cancelled(model::CleanFileResult result) {
    return {.FileID = std::move(result.FileID),
            .Path = std::move(result.Path),
            .Error = kCancelled,
            .BackupPath = std::move(result.BackupPath),
            .BeforeCount = result.BeforeCount};
}

}  // namespace

std::vector<model::CleanFileResult> Engine::CleanBatch(const Context& ctx, const model::CleanRequest& request,
                                                       const std::vector<model::FileEntryPtr>& entries,
                                                       const ProgressFunc& progress) const {
    std::vector<model::CleanFileResult> results;
    results.reserve(entries.size());
    // A failure here shows up in every file's own result instead.
    if (!request.OutputFolder.empty()) (void)CreateFolders(request.OutputFolder, kFolderMode);
    const std::vector<std::string> args = BuildArgs(request);

    const auto total = static_cast<int64_t>(entries.size());
    results.resize(entries.size());
    // Files are cleaned side by side, one per ExifTool process; each finished
    // file is reported once, in the order files finish.
    std::mutex reportMu;
    int64_t finished = 0;
    auto clean = [&](size_t i) {
        const model::FileEntry& entry = *entries[i];
        model::CleanFileResult result;
        if (ctx.Cancelled()) {
            result.FileID = entry.ID;
            result.Path = entry.Path;
            result.Error = kCancelled;
        } else {
            result = cleanOne(ctx, entry, args, request);
            // Stopped mid-way with nothing written: the file was cancelled, not failed.
            if (!result.Success && ctx.Cancelled() && result.OutputPath.empty() && result.BackupPath.empty())
                result.Error = kCancelled;
        }
        std::lock_guard lock(reportMu);
        results[i] = std::move(result);
        if (progress) progress(finished, total, results[i]);
        ++finished;
    };
    ForEachParallel(Context::Background(), entries.size(), Runner.Processes ? Runner.Processes->size() : 1, clean);
    return results;
}

model::CleanFileResult Engine::cleanOne(const Context& ctx, const model::FileEntry& entry,
                                        const std::vector<std::string>& args,
                                        const model::CleanRequest& request) const {
    model::CleanFileResult result;
    result.FileID = entry.ID;
    result.Path = entry.Path;
    result.BeforeCount = entry.MetadataCount();
    if (!entry.InspectOnlyReason.empty()) {
        result.Error = entry.InspectOnlyReason;
        return result;
    }
    if (args.empty()) {
        result.Error = kNoArguments;
        return result;
    }
    // The path may have become a device, FIFO or folder since it was inspected.
    if (struct stat st{}; ::stat(entry.Path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        result.Error = scanner::kNotRegularFile;
        return result;
    }
    if (!scanner::IsWritable(entry.Path)) {
        result.Error = readOnlyMessage(entry.Ext);
        return result;
    }
    result = request.ReplaceOriginal ? cleanInPlace(ctx, entry, args, request, std::move(result))
                                     : cleanToCopy(ctx, entry, args, request, std::move(result));
    if (result.Inspection && !result.Inspection->CleanedPath.empty())
        result.Inspection = detail::WithWhatWentAway(entry, *result.Inspection);
    return result;
}

model::CleanFileResult Engine::cleanToCopy(const Context& ctx, const model::FileEntry& entry,
                                           const std::vector<std::string>& args, const model::CleanRequest& request,
                                           model::CleanFileResult result) const {
    const auto candidate = [&](int n) { return OutputName(entry.Path, request.OutputFolder, request.Suffix, n); };
    // The copy never gets more permission bits than its source. A source that
    // cannot be read fails in ExifTool, with ExifTool's message.
    struct stat st {};
    const mode_t bits = ::stat(entry.Path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0600;
    auto temp = WriteTemporary::Create(ParentFolder(candidate(1)));
    if (!temp) {
        result.Error = kNoTemporary + temp.message();
        return result;
    }
    reach(Stage::Write, entry.Path);
    if (auto failure = Runner.WriteArgs(ctx, entry.Path, temp->path(), args)) {
        result.Error = ctx.Cancelled() ? kCancelled : describeCleanError(*failure);
        return result;
    }
    // ExifTool's PDF edit is an incremental update that keeps every removed
    // value recoverable: the copy is rewritten before it takes its name.
    if (isPdf(entry.Path)) {
        reach(Stage::PdfRewrite, temp->path());
        if (Status settled = RewritePdf(temp->path()); !settled) {
            result.Error = settled.message();
            return result;
        }
    }
    // The temporary goes with `temp`: a cancelled copy never takes its name.
    if (ctx.Cancelled()) return cancelled(std::move(result));
    if (::chmod(temp->path().c_str(), bits) != 0) {
        result.Error = kNotFinalized + SystemError("chmod", temp->path(), errno).message;
        return result;
    }
    // Another run may take the chosen name meanwhile: the next number is taken then.
    reach(Stage::Move, temp->path());
    auto output = MoveToFreeName(temp->path(), candidate);
    if (!output) {
        result.Error = kNotFinalized + output.message();
        return result;
    }
    result.OutputPath = *output;
    result.Success = !ctx.Cancelled() && verifyPromise(ctx, *output, request, result);
    // A copy whose check the cancel cut short is unverified: it must not be
    // left where the user would take it for a cleaned file.
    if (!result.Success && ctx.Cancelled()) {
        ::unlink(output->c_str());
        return cancelled(std::move(result));
    }
    return result;
}

std::optional<std::string> Engine::rewrite(const Context& ctx, const std::string& target, const struct stat& st,
                                           const std::vector<std::string>& args) const {
    // ExifTool writes a cleaned copy first, then the copy is written over the
    // file: ExifTool's own in-place modes use a fixed temporary name beside
    // the file, which a planted link redirects and which is too long beside a
    // long name.
    auto temp = WriteTemporary::Create(ParentFolder(target));
    if (!temp) return kNoTemporary + temp.message();
    reach(Stage::Write, target);
    if (auto failure = Runner.WriteArgs(ctx, target, temp->path(), args))
        return ctx.Cancelled() ? kCancelled : describeCleanError(*failure);
    // ExifTool's PDF edit is an incremental update that keeps every removed
    // value recoverable: the copy is rewritten before it goes over the file.
    if (isPdf(target)) {
        reach(Stage::PdfRewrite, temp->path());
        if (Status settled = RewritePdf(temp->path()); !settled) return settled.message();
    }
    reach(Stage::Replace, target);
    // The last moment a cancel leaves the file as it was.
    if (ctx.Cancelled()) return kCancelled;
    if (Status written = WriteBack(temp->path(), target, st); !written) return written.message();
    return std::nullopt;
}

model::CleanFileResult Engine::cleanInPlace(const Context& ctx, const model::FileEntry& entry,
                                            const std::vector<std::string>& args, const model::CleanRequest& request,
                                            model::CleanFileResult result) const {
    // Through a symbolic link, the file it names is cleaned and the link stays.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(entry.Path.c_str(), nullptr), &std::free);
    if (!resolved) {
        result.Error = kBackupFailed + SystemError("open", entry.Path, errno).message;
        return result;
    }
    const std::string target = resolved.get();
    // Not blocking: a FIFO must not hang the batch.
    FileDescriptor source(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!source.valid() || ::fstat(source.get(), &st) != 0) {
        result.Error = kBackupFailed + SystemError("open", target, errno).message;
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.Error = kBackupFailed + target + ": not a regular file";
        return result;
    }
    auto backup = MakeBackup(source.get(), st, target);
    if (!backup) {
        result.Error = kBackupFailed + backup.message();
        return result;
    }
    result.BackupPath = *backup;

    const auto failure = rewrite(ctx, target, st, args);
    // Stopped before the file was written to: it is as it was, beside its backup.
    if (failure && *failure == kCancelled) return cancelled(std::move(result));
    result.OutputPath = entry.Path;
    if (!failure) {
        result.Success = verifyPromise(ctx, entry.Path, request, result);
        // The file is cleaned already and a cancel cannot put it back: its
        // check is finished on a bounded context of its own, so that the
        // result says what the file now holds.
        if (!result.Success && ctx.Cancelled()) {
            auto [ownCtx, release] = Context::WithTimeout(Context::Background(), kRecoveryInspectionLimit);
            const ReleaseOnExit guard{release};
            result.Error.clear();
            result.Success = verifyPromise(ownCtx, entry.Path, request, result);
        }
        return result;
    }

    // The file's state after a failed write must be known even when the batch
    // was cancelled, so this inspection gets its own bounded context.
    {
        auto [recoveryCtx, release] = Context::WithTimeout(Context::Background(), kRecoveryInspectionLimit);
        const ReleaseOnExit guard{release};
        (void)verify(recoveryCtx, entry.Path, result);
    }

    std::string message = kInPlaceFailed + *failure;
    if (!result.Error.empty()) message += "; " + result.Error;
    result.Error = message;
    auto record = std::make_shared<model::FileEntry>(*result.Inspection);
    record->CleanError = message;
    result.Inspection = std::move(record);
    return result;
}

void Engine::reach(Stage stage, const std::string& path) const {
    if (AtStage) AtStage(stage, path);
}

bool Engine::verify(const Context& ctx, const std::string& path, model::CleanFileResult& result) const {
    reach(Stage::Verify, path);
    auto record = std::make_shared<model::FileEntry>(Scanner.Scan(ctx, result.FileID, path));
    record->CleanedPath = path;
    if (record->Status == model::file_status::Error) {
        const std::string message = kNotVerified + record->Error;
        result.Error = message;
        record->CleanError = message;
        result.Inspection = std::move(record);
        return false;
    }
    result.AfterCount = record->MetadataCount();
    result.Remaining = record->Metadata;
    result.Inspection = std::move(record);
    return true;
}

bool Engine::rewriteInPlace(const Context& ctx, const std::string& path, const std::vector<std::string>& args) const {
    if (args.empty()) return false;
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    struct stat st {};
    if (!resolved || ::stat(resolved.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return !rewrite(ctx, resolved.get(), st, args);
}

std::map<std::string, std::string> Engine::familiesOf(const Context& ctx, const std::string& path,
                                                      const std::vector<model::MetadataEntry>& entries) const {
    std::vector<std::string> args = {"-json", "-G0:1", "-a"};
    for (const auto& entry : entries) args.push_back("-" + entry.Group + ":" + entry.Tag);
    args.insert(args.end(), {"-charset", "filename=utf8", exiftool::PathArgument(path)});
    const auto out = Runner.run(ctx, args);
    return out.ok() ? parseFamilies(out.Stdout) : std::map<std::string, std::string>{};
}

bool Engine::verifyPromise(const Context& ctx, const std::string& path, const model::CleanRequest& request,
                           model::CleanFileResult& result) const {
    if (!verify(ctx, path, result)) return false;
    auto leftovers = findLeftovers(result.Inspection->Metadata.value_or(std::vector<model::MetadataEntry>{}), request);
    // First each entry by name; then, for what ExifTool refused to delete one
    // by one, the narrowest block that holds it.
    for (int pass = 0; pass < 2 && !leftovers.empty(); ++pass) {
        if (ctx.Cancelled()) return false;
        const auto args =
            pass == 0 ? targetedRemovalArgs(leftovers) : blockRemovalArgs(leftovers, familiesOf(ctx, path, leftovers));
        reach(Stage::LeftoverPass, path);
        if (!rewriteInPlace(ctx, path, args)) continue;
        if (!verify(ctx, path, result)) return false;
        leftovers = findLeftovers(result.Inspection->Metadata.value_or(std::vector<model::MetadataEntry>{}), request);
    }
    if (leftovers.empty()) return true;

    const std::string message = leftoverError(leftovers);
    result.Error = message;
    auto record = std::make_shared<model::FileEntry>(*result.Inspection);
    record->CleanError = message;
    result.Inspection = std::move(record);
    return false;
}

}  // namespace nimbrel::cleaner
