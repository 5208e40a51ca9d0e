#include "cleaner/clean.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "base/ordered_delivery.hpp"
#include "base/parallel.hpp"
#include "base/paths.hpp"
#include "cleaner/filename.hpp"
#include "cleaner/leftovers.hpp"
#include "cleaner/pdf_rewrite.hpp"
#include "cleaner/placement.hpp"
#include "cleaner/profile.hpp"
#include "cleaner/removed.hpp"
#include "cleaner/video_clean.hpp"
#include "exiftool/pool.hpp"
#include "scanner/catalog.hpp"
#include "scanner/timed_tracks.hpp"

namespace nimbrel::cleaner {

using detail::BlockRemovalArgs;
using detail::FindLeftovers;
using detail::KeptTagsArgs;
using detail::LeftoverError;
using detail::OpenFolder;
using detail::OpenSource;
using detail::ParseFamilies;
using detail::RewritePdf;
using detail::TargetedRemovalArgs;
using detail::ToolkitArgs;
using detail::Workspace;

namespace {

constexpr mode_t kFolderMode = 0755;

// The text of a cancelled file's result (CleanFileResult::Cancelled tells it apart).
constexpr const char* kCancelled = "cancelled";
constexpr const char* kNotRead = "The file could not be read, so it was not cleaned.";
constexpr const char* kNoArguments = "no metadata categories selected to remove";
constexpr const char* kNotFinalized = "cleaned file could not be finalized: ";
constexpr const char* kBackupFailed = "could not create backup, aborting before touching the original: ";
constexpr const char* kInPlaceFailed =
    "in-place cleaning failed; inspect the current file and use the backup if needed: ";
constexpr const char* kNoTemporary = "could not create a temporary folder for the cleaned file: ";
constexpr const char* kNoOutputFolder = "could not open the output folder: ";
constexpr const char* kNotVerified = "metadata removal ran, but Nimbrel could not verify the result: ";

// A failure that left the source as it was says so: after a sentence (ExifTool's
// failures, said plainly) in one more, after Nimbrel's own words as a clause.
std::string leftUnchanged(std::string message) {
    if (!message.empty() && message.back() == '.') return message + " The file was left unchanged.";
    return message + "; the file was left unchanged";
}

// The workspace's names: ExifTool reads the source's copy and writes a name
// of no known type (it refuses "-o NAME.webp"), which then takes the
// source's extension, so that reading it back knows its format.
constexpr const char* kSourceStem = "s";
constexpr const char* kCleanedStem = "c";
constexpr const char* kWritten = "w.tmp";
// A video without its timed tracks, before ExifTool gives it back what the request keeps.
constexpr const char* kRemuxedStem = "r";

std::string readOnlyMessage(const std::string& ext) {
    return "Nimbrel can inspect " + ext +
           " files but ExifTool cannot write/remove metadata from this format; only read-only inspection is "
           "supported for it";
}

bool isPdf(const std::string& path) { return scanner::NeedsPdfRewrite(path); }

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A file the batch's cancel stopped: what it had done is undone, so nothing
// but its identity and its count before is said about it.
model::CleanFileResult cancelled(model::CleanFileResult result) {
    return {.FileId = std::move(result.FileId),
            .Path = std::move(result.Path),
            .Error = kCancelled,
            .Cancelled = true,
            .BeforeCount = result.BeforeCount};
}

Error cancelError() { return MakeError(ErrorKind::Cancelled, kCancelled); }

// A file that failed with nothing of its clean left anywhere: the record the
// queue has still describes it.
model::CleanFileResult failed(model::CleanFileResult result, std::string error) {
    return {.FileId = std::move(result.FileId),
            .Path = std::move(result.Path),
            .Error = std::move(error),
            .BeforeCount = result.BeforeCount};
}

// The verified record, read in the workspace, made to describe the file at
// its final name.
void describeAt(model::CleanFileResult& result, const std::string& path) {
    auto record = std::make_shared<model::FileEntry>(*result.Inspection);
    record->Path = path;
    record->Name = BaseName(path);
    record->Ext = LowerExtension(path);
    record->Writable = scanner::IsWritable(path);
    record->CleanedPath = path;
    result.Inspection = std::move(record);
}

}  // namespace

// What every file of one batch shares.
struct Engine::Batch {
    const model::CleanRequest& Request;
    std::vector<std::string> Args;
    // Copies go into the folder opened here, once, whatever its path comes
    // to name later; OutputError says why it could not be opened.
    std::optional<OpenFolder> Output;
    std::string OutputError;
    std::mutex Mu;
    // The folders already cleared of what a killed run left (by device and inode).
    std::set<std::pair<dev_t, ino_t>> Swept;
};

std::vector<model::CleanFileResult> Engine::CleanBatch(const Context& ctx, const model::CleanRequest& request,
                                                       const std::vector<model::FileEntryPtr>& entries,
                                                       const ProgressFunc& progress) const {
    Batch batch{request, BuildArgs(request), std::nullopt, {}, {}, {}};
    if (!request.ReplaceOriginal) {
        const std::string folder = request.OutputFolder.empty() ? "." : request.OutputFolder;
        Status made = CreateFolders(folder, kFolderMode);
        auto opened = detail::OpenFolderOnce(folder);
        if (opened)
            batch.Output = std::move(*opened);
        else
            batch.OutputError = kNoOutputFolder + (made ? opened.message() : made.message());
    }

    std::vector<model::CleanFileResult> results;
    const auto total = static_cast<int64_t>(entries.size());
    results.resize(entries.size());
    // Files are cleaned side by side, one per ExifTool process; each finished
    // file is reported once, in the order files finish, with no lock held
    // while the caller hears of it.
    std::atomic<int64_t> finished{0};
    struct Finished {
        int64_t Index;
        size_t Item;
    };
    OrderedDelivery<Finished> reports([&](const Finished& f) {
        if (progress) progress(f.Index, total, results[f.Item]);
    });
    auto clean = [&](size_t i) {
        const model::FileEntry& entry = *entries[i];
        model::CleanFileResult result;
        if (ctx.Cancelled()) {
            result = cancelled({.FileId = entry.Id, .Path = entry.Path});
        } else {
            result = cleanOne(ctx, entry, batch);
            // Stopped mid-way with nothing written: the file was cancelled, not failed.
            if (!result.Success && ctx.Cancelled() && result.OutputPath.empty() && result.BackupPath.empty())
                result = cancelled(std::move(result));
        }
        results[i] = std::move(result);
        const int64_t index = finished++;
        reports.Deliver(static_cast<uint64_t>(index), {index, i});
    };
    ForEachParallel(Context::Background(), entries.size(), Runner.Processes ? Runner.Processes->size() : 1, clean);
    return results;
}

model::CleanFileResult Engine::cleanOne(const Context& ctx, const model::FileEntry& entry, Batch& batch) const {
    model::CleanFileResult result;
    result.FileId = entry.Id;
    result.Path = entry.Path;
    result.BeforeCount = entry.MetadataCount();
    const bool inPlace = batch.Request.ReplaceOriginal;
    // Why a row may not be written (a link found leading out of its folder)
    // comes first: it holds whatever the file turned out to be.
    if (!entry.InspectOnlyReason.empty()) {
        result.Error = entry.InspectOnlyReason;
        return result;
    }
    // A file that could not be read is never written: why it could not be
    // read is why it is not cleaned.
    if (entry.Status == model::file_status::kError) {
        result.Error = entry.Error.empty() ? kNotRead : entry.Error;
        return result;
    }
    if (entry.Status == model::file_status::kUnsupported) {
        result.Error = readOnlyMessage(entry.Ext);
        return result;
    }
    if (batch.Args.empty()) {
        result.Error = kNoArguments;
        return result;
    }
    // The one time the path is trusted: from here on the open file is used.
    auto source = detail::OpenSourceOnce(entry.Path);
    if (!source) {
        result.Error = inPlace ? kBackupFailed + source.message() : source.message();
        return result;
    }
    // The path may have become a device, FIFO or folder since it was inspected.
    if (!S_ISREG(source->Status.st_mode)) {
        result.Error = scanner::kNotRegularFile;
        return result;
    }
    if (!scanner::IsWritable(entry.Path)) {
        result.Error = readOnlyMessage(entry.Ext);
        return result;
    }
    result = inPlace ? cleanInPlace(ctx, entry, *source, batch, std::move(result))
                     : cleanToCopy(ctx, entry, *source, batch, std::move(result));
    if (result.Inspection && !result.Inspection->CleanedPath.empty())
        result.Inspection = detail::WithWhatWentAway(entry, *result.Inspection);
    return result;
}

model::CleanFileResult Engine::cleanToCopy(const Context& ctx, const model::FileEntry& entry, const OpenSource& source,
                                           Batch& batch, model::CleanFileResult result) const {
    if (!batch.Output) return failed(std::move(result), batch.OutputError);
    const OpenFolder& output = *batch.Output;
    sweep(output, batch);
    auto workspace = Workspace::Create(output.Fd.get(), output.Path);
    if (!workspace) return failed(std::move(result), kNoTemporary + workspace.message());
    const std::string cleaned = kCleanedStem + Extension(source.Name);
    if (Status done = cleanInto(ctx, entry, source, *workspace, cleaned, batch, result); !done)
        return done.Kind() == ErrorKind::Cancelled ? cancelled(std::move(result))
                                                   : failed(std::move(result), done.message());
    // The copy never gets more permission bits than its source.
    if (::fchmodat(workspace->fd(), cleaned.c_str(), source.Status.st_mode & 0777, 0) != 0)
        return failed(std::move(result),
                      kNotFinalized + SystemError("chmod", workspace->PathOf(cleaned), errno).message());
    reach(Stage::Move, workspace->PathOf(cleaned));
    // The workspace goes with `workspace`: a cancelled copy never takes its name.
    if (ctx.Cancelled()) return cancelled(std::move(result));
    // Another run may take the chosen name meanwhile: the next number is taken then.
    auto name = detail::MoveToFreeName(*workspace, cleaned, output, [&](int n) {
        return detail::OutputName(entry.Path, "", batch.Request.Suffix, n);
    });
    if (!name) return failed(std::move(result), kNotFinalized + name.message());
    result.OutputPath = JoinPath(output.Path, *name);
    describeAt(result, result.OutputPath);
    result.Success = true;
    return result;
}

model::CleanFileResult Engine::cleanInPlace(const Context& ctx, const model::FileEntry& entry, const OpenSource& source,
                                            Batch& batch, model::CleanFileResult result) const {
    sweep(source.Folder, batch);
    // Through a symbolic link, the file it names is cleaned and the link stays.
    auto backup = detail::MakeBackup(ctx, source, [&](int n) { return BaseName(detail::BackupName(source.Path, n)); });
    if (!backup)
        return backup.Kind() == ErrorKind::Cancelled ? cancelled(std::move(result))
                                                     : failed(std::move(result), kBackupFailed + backup.message());
    // Until the file is replaced the backup equals it, and goes on every way out.
    const auto withoutBackup = [&](model::CleanFileResult r, const Error& error) {
        r = error.Kind() == ErrorKind::Cancelled ? cancelled(std::move(r)) : failed(std::move(r), error.message());
        if (Status removed = detail::RemoveBackup(source, *backup); !removed) r.BackupPath = backup->Path;
        return r;
    };
    auto workspace = Workspace::Create(source.Folder.Fd.get(), source.Folder.Path);
    if (!workspace) return withoutBackup(std::move(result), MakeError(kNoTemporary + workspace.message()));
    const std::string cleaned = kCleanedStem + Extension(source.Name);
    // Whatever failed, it failed before the file was touched (the failure says so).
    if (Status done = cleanInto(ctx, entry, source, *workspace, cleaned, batch, result); !done)
        return withoutBackup(std::move(result), done.error());

    reach(Stage::Replace, entry.Path);
    // The last moment a cancel leaves the file as it was.
    if (ctx.Cancelled()) return withoutBackup(std::move(result), cancelError());
    if (Status replaced = detail::ReplaceSource(source, *workspace, cleaned); !replaced) {
        const Error unchanged = MakeError(leftUnchanged(replaced.message()));
        // One name is replaced at once or not at all; only a file written
        // through its descriptor (hard links) can be half written.
        if (source.Status.st_nlink <= 1 || replaced.Kind() == ErrorKind::Replaced)
            return withoutBackup(std::move(result), unchanged);
        if (Status restored = detail::RestoreFromBackup(source, *backup); restored)
            return withoutBackup(std::move(result), unchanged);
        else {
            auto kept = failed(std::move(result), kInPlaceFailed + replaced.message() + "; " + restored.message());
            kept.BackupPath = backup->Path;
            return kept;
        }
    }
    result.Success = true;
    result.OutputPath = entry.Path;
    result.BackupPath = backup->Path;
    describeAt(result, entry.Path);
    // The file is verified: a backup the user does not want goes now.
    if (!batch.Request.KeepBackups && detail::RemoveBackup(source, *backup)) result.BackupPath.clear();
    return result;
}

Status Engine::cleanInto(const Context& ctx, const model::FileEntry& entry, const OpenSource& source,
                         const Workspace& workspace, const std::string& cleanedName, const Batch& batch,
                         model::CleanFileResult& result) const {
    // Every failure here leaves the source as it was: in place each one says
    // so, for a copy only those after ExifTool has written.
    const auto failure = [&](std::string message) {
        if (batch.Request.ReplaceOriginal) message = leftUnchanged(std::move(message));
        return MakeError(std::move(message));
    };
    // A video's remux reads the source itself: the file is streamed once
    // more than ExifTool's own write, never twice.
    const bool remux = scanner::IsVideo(source.Name) && detail::RemovesTimedTracks(entry.Metadata, batch.Request);
    const std::string copy = kSourceStem + Extension(source.Name);
    if (!remux)
        if (Status copied = detail::CopyInto(ctx, source.Fd.get(), source.Path, workspace, copy); !copied)
            return copied.Kind() == ErrorKind::Cancelled ? cancelError() : failure(kNoTemporary + copied.message());
    if (remux) {
        if (Status written = writeVideoWithoutTracks(ctx, entry, source, workspace, batch); !written) return written;
    } else if (scanner::IsPackage(source.Name)) {
        reach(Stage::Write, entry.Path);
        if (Status written = cleanPackage(ctx, entry, workspace, copy, kWritten, batch.Request, batch.Args); !written) {
            if (ctx.Cancelled()) return cancelError();
            std::string message = written.message();
            replaceAll(message, workspace.PathOf(copy), entry.Path);
            return failure(std::move(message));
        }
        (void)::unlinkat(workspace.fd(), copy.c_str(), 0);
    } else {
        reach(Stage::Write, entry.Path);
        if (Status written = writeWithExifTool(ctx, entry, workspace, copy, batch); !written) return written;
    }
    if (::renameat(workspace.fd(), kWritten, workspace.fd(), cleanedName.c_str()) != 0)
        return failure(kNotFinalized + SystemError("rename", workspace.PathOf(cleanedName), errno).message());
    if (ctx.Cancelled()) return cancelError();
    if (Status verified = verifyPromise(ctx, workspace, cleanedName, batch.Request, result); !verified)
        return ctx.Cancelled() ? cancelError() : MakeError(leftUnchanged(verified.message()));
    return {};
}

Status Engine::writeWithExifTool(const Context& ctx, const model::FileEntry& entry, const Workspace& workspace,
                                 const std::string& copy, const Batch& batch) const {
    const auto failure = [&](std::string message) {
        if (batch.Request.ReplaceOriginal) message = leftUnchanged(std::move(message));
        return MakeError(std::move(message));
    };
    std::vector<std::string> args =
        scanner::IsVideo(copy) ? detail::VideoWriteArgs(batch.Args, batch.Request) : batch.Args;
    for (auto& arg : ToolkitArgs(entry.Metadata, batch.Request)) args.push_back(std::move(arg));
    if (Status written = Runner.WriteArgs(ctx, workspace.PathOf(copy), workspace.PathOf(kWritten), args); !written) {
        if (ctx.Cancelled()) return cancelError();
        // ExifTool names the file it read: the user knows it by its own name.
        std::string message = scanner::IsVideo(copy) ? detail::PlainVideoRefusal(written.message()) : written.message();
        replaceAll(message, workspace.PathOf(copy), entry.Path);
        return failure(std::move(message));
    }
    (void)::unlinkat(workspace.fd(), copy.c_str(), 0);
    // ExifTool's PDF edit is an incremental update that keeps every removed
    // value recoverable: the file is rewritten before anything reads it.
    if (isPdf(copy)) {
        reach(Stage::PdfRewrite, workspace.PathOf(kWritten));
        if (Status settled = RewritePdf(workspace.PathOf(kWritten)); !settled)
            return MakeError(leftUnchanged(settled.message()));
    }
    return {};
}

Status Engine::writeVideoWithoutTracks(const Context& ctx, const model::FileEntry& entry, const OpenSource& source,
                                       const Workspace& workspace, const Batch& batch) const {
    const auto failure = [&](std::string message, const std::string& read) {
        replaceAll(message, read, entry.Path);
        if (batch.Request.ReplaceOriginal) message = leftUnchanged(std::move(message));
        return MakeError(std::move(message));
    };
    // The file opened once, by a name only this process resolves.
    const std::string original = OpenFilePath(source.Fd.get());
    const std::string remuxed = kRemuxedStem + Extension(source.Name);
    reach(Stage::Remux, entry.Path);
    if (Status done = RemoveDataTracks(ctx, Ffmpeg, original, workspace.PathOf(remuxed), source.Status.st_size);
        !done) {
        (void)::unlinkat(workspace.fd(), remuxed.c_str(), 0);
        if (ctx.Cancelled()) return cancelError();
        return failure(done.message(), original);
    }
    // The remux copies no metadata at all: for "Remove All" it is the cleaned file.
    if (batch.Request.Profile == model::profile_name::kAll) {
        if (::renameat(workspace.fd(), remuxed.c_str(), workspace.fd(), kWritten) != 0)
            return failure(kNotFinalized + SystemError("rename", workspace.PathOf(kWritten), errno).message(), "");
        return {};
    }
    reach(Stage::Write, entry.Path);
    std::vector<std::string> args = detail::KeptTagsArgs(original, batch.Request);
    for (auto& arg : ToolkitArgs(entry.Metadata, batch.Request)) args.push_back(std::move(arg));
    Status written = Runner.WriteArgs(ctx, workspace.PathOf(remuxed), workspace.PathOf(kWritten), args);
    (void)::unlinkat(workspace.fd(), remuxed.c_str(), 0);
    if (!written) {
        if (ctx.Cancelled()) return cancelError();
        std::string message = detail::PlainVideoRefusal(written.message());
        replaceAll(message, workspace.PathOf(remuxed), entry.Path);
        return failure(std::move(message), original);
    }
    return {};
}

void Engine::reach(Stage stage, const std::string& path) const {
    if (AtStage) AtStage(stage, path);
}

void Engine::sweep(const OpenFolder& folder, Batch& batch) const {
    struct stat st {};
    if (::fstat(folder.Fd.get(), &st) != 0) return;
    std::vector<std::string> removed;
    {
        std::lock_guard lock(batch.Mu);
        if (!batch.Swept.insert({st.st_dev, st.st_ino}).second) return;
        removed = detail::RemoveStaleTemporaries(folder);
    }
    if (Notice)
        for (const auto& path : removed) Notice("Removed " + path + ", left by a clean that was interrupted.");
}

Status Engine::verify(const Context& ctx, const std::string& path, model::CleanFileResult& result) const {
    reach(Stage::Verify, path);
    auto record = std::make_shared<model::FileEntry>(Scanner.Scan(ctx, result.FileId, path));
    record->CleanedPath = path;
    if (record->Status == model::file_status::kError) {
        result.Inspection = nullptr;
        return MakeError(kNotVerified + record->Error);
    }
    // What ExifTool could not read in the written file may still hold what
    // the clean promised to remove.
    if (record->ReadOnlyInPart()) {
        result.Inspection = nullptr;
        return MakeError(kNotVerified + record->ReadWarning);
    }
    result.AfterCount = record->MetadataCount();
    result.Remaining = record->Metadata;
    result.Inspection = std::move(record);
    return {};
}

Status Engine::rewriteInWorkspace(const Context& ctx, const Workspace& workspace, const std::string& name,
                                  const std::vector<std::string>& args) const {
    if (args.empty()) return MakeError("no arguments for another pass");
    if (Status written = Runner.WriteArgs(ctx, workspace.PathOf(name), workspace.PathOf(kWritten), args); !written) {
        (void)::unlinkat(workspace.fd(), kWritten, 0);
        return written;
    }
    if (isPdf(name))
        if (Status settled = RewritePdf(workspace.PathOf(kWritten)); !settled) return settled;
    if (::renameat(workspace.fd(), kWritten, workspace.fd(), name.c_str()) != 0)
        return SystemError("rename", workspace.PathOf(name), errno);
    return {};
}

std::map<std::string, std::string> Engine::familiesOf(const Context& ctx, const std::string& path,
                                                      const std::vector<model::MetadataEntry>& entries) const {
    std::vector<std::string> args = {"-json", "-G0:1", "-a"};
    for (const auto& entry : entries) args.push_back("-" + entry.Group + ":" + entry.Tag);
    args.insert(args.end(), {"-charset", "filename=utf8", exiftool::PathArgument(path)});
    const auto out = Runner.Run(ctx, args);
    return out ? ParseFamilies(*out) : std::map<std::string, std::string>{};
}

Status Engine::verifyPromise(const Context& ctx, const Workspace& workspace, const std::string& name,
                             const model::CleanRequest& request, model::CleanFileResult& result) const {
    const std::string path = workspace.PathOf(name);
    if (Status verified = verify(ctx, path, result); !verified) return verified;
    auto leftovers = FindLeftovers(result.Inspection->Metadata.value_or(std::vector<model::MetadataEntry>{}), request);
    // First each entry by name; then, for what ExifTool refused to delete one
    // by one, the narrowest block that holds it. ExifTool cannot write a
    // package: what its clean left is a failure at once.
    // A video's timed track is ExifTool's to read, never to remove.
    const bool timedLeft = std::any_of(leftovers.begin(), leftovers.end(), scanner::IsTimedTrackEntry);
    const int passes = scanner::IsPackage(name) || timedLeft ? 0 : 2;
    for (int pass = 0; pass < passes && !leftovers.empty(); ++pass) {
        if (ctx.Cancelled()) return cancelError();
        auto args =
            pass == 0 ? TargetedRemovalArgs(leftovers) : BlockRemovalArgs(leftovers, familiesOf(ctx, path, leftovers));
        for (auto& arg : ToolkitArgs(result.Inspection->Metadata, request)) args.push_back(std::move(arg));
        reach(Stage::LeftoverPass, path);
        // A pass that could not write leaves the file as the last one did.
        if (!rewriteInWorkspace(ctx, workspace, name, args).ok()) continue;
        if (Status verified = verify(ctx, path, result); !verified) return verified;
        leftovers = FindLeftovers(result.Inspection->Metadata.value_or(std::vector<model::MetadataEntry>{}), request);
    }
    if (leftovers.empty()) return {};
    return MakeError(LeftoverError(leftovers));
}

}  // namespace nimbrel::cleaner
