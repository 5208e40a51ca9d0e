#include "cleaner/clean.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "cleaner/filename.hpp"
#include "cleaner/leftovers.hpp"
#include "cleaner/pdf_rewrite.hpp"
#include "cleaner/profile.hpp"
#include "scanner/classify.hpp"

namespace nimbrel::cleaner {

namespace {

constexpr const char* kWriteTempSuffix = ".nbwrite.tmp";
constexpr const char* kBackupTempSuffix = ".nbbackup.tmp";
constexpr mode_t kFolderMode = 0755;
constexpr mode_t kBackupMode = 0666;
constexpr auto kRecoveryInspectionLimit = std::chrono::seconds(15);

constexpr const char* kCancelled = "cancelled";
constexpr const char* kNoArguments = "no metadata categories selected to remove";
constexpr const char* kNotFinalized = "cleaned file could not be finalized: ";
constexpr const char* kBackupFailed = "could not create backup, aborting before touching the original: ";
constexpr const char* kInPlaceFailed =
    "in-place cleaning failed; inspect the current file and use the backup if needed: ";
constexpr const char* kNotVerified = "metadata removal ran, but Nimbrel could not verify the result: ";

std::string readOnlyMessage(const std::string& ext) {
    return "Nimbrel can inspect " + ext +
           " files but ExifTool cannot write/remove metadata from this format; only read-only inspection is "
           "supported for it";
}

Error systemError(const std::string& op, const std::string& path, int err) {
    return MakeError(op + " " + path + ": " + std::strerror(err));
}

Error renameError(const std::string& from, const std::string& to, int err) {
    return MakeError("rename " + from + " " + to + ": " + std::strerror(err));
}

std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates `path` and every missing parent; an existing folder is success.
Status makeFolders(const std::string& path, mode_t mode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return systemError("mkdir", path, ENOTDIR);
    }
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        if (Status parent = makeFolders(trimmed.substr(0, slash), mode); !parent) return parent;
    }
    if (::mkdir(trimmed.c_str(), mode) != 0) {
        const int err = errno;
        // Someone else may have made it meanwhile.
        if (::stat(trimmed.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
        return systemError("mkdir", trimmed, err);
    }
    return {};
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports the result; the destructor then has nothing to do.
    int close() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

Status copyBytes(int from, int to, const std::string& source, const std::string& destination) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n == 0) return {};
        if (n < 0) {
            if (errno == EINTR) continue;
            return systemError("read", source, errno);
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return systemError("write", destination, errno);
            }
            done += w;
        }
    }
}

bool isPdf(const std::string& path) { return scanner::extOf(path) == ".pdf"; }

// Makes a PDF edit final: ExifTool's incremental update would keep every
// removed value recoverable. `original` names the format (a temporary's own
// name does not).
Status settlePdf(const std::string& path, const std::string& original) {
    if (!isPdf(original)) return {};
    return RewritePdf(path);
}

// Releases a context's resources when the scope ends, on every way out.
struct ReleaseOnExit {
    std::function<void()> release;
    ~ReleaseOnExit() { release(); }
};

}  // namespace

Engine NewEngine(scanner::Engine scanner, exiftool::Runner runner) {
    return Engine{std::move(scanner), std::move(runner)};
}

std::string describeCleanError(const exiftool::RunError& error) { return error.Error(); }

Status copyFile(const std::string& source, const std::string& destination) {
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return systemError("open", source, errno);
    if (Status folder = makeFolders(parentOf(destination), kFolderMode); !folder) return folder;

    const std::string temp = destination + kBackupTempSuffix;
    FileDescriptor out(::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, kBackupMode));
    if (out.get() < 0) return systemError("open", temp, errno);
    if (Status copied = copyBytes(in.get(), out.get(), source, temp); !copied) {
        out.close();
        ::unlink(temp.c_str());
        return copied;
    }
    if (out.close() != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return systemError("close", temp, err);
    }
    if (::rename(temp.c_str(), destination.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return renameError(temp, destination, err);
    }
    return {};
}

std::vector<model::CleanFileResult> Engine::CleanBatch(const Context& ctx, const model::CleanRequest& request,
                                                       const std::vector<model::FileEntryPtr>& entries,
                                                       const ProgressFunc& progress) const {
    std::vector<model::CleanFileResult> results;
    results.reserve(entries.size());
    // A failure here shows up in every file's own result instead.
    if (!request.OutputFolder.empty()) (void)makeFolders(request.OutputFolder, kFolderMode);
    const std::vector<std::string> args = BuildArgs(request);

    const auto total = static_cast<int64_t>(entries.size());
    for (int64_t i = 0; i < total; ++i) {
        const model::FileEntry& entry = *entries[static_cast<size_t>(i)];
        model::CleanFileResult result;
        if (ctx.Cancelled()) {
            result.FileID = entry.ID;
            result.Error = kCancelled;
        } else {
            result = cleanOne(ctx, entry, args, request);
        }
        results.push_back(std::move(result));
        if (progress) progress(i, total, results.back());
    }
    return results;
}

model::CleanFileResult Engine::cleanOne(const Context& ctx, const model::FileEntry& entry,
                                        const std::vector<std::string>& args,
                                        const model::CleanRequest& request) const {
    model::CleanFileResult result;
    result.FileID = entry.ID;
    result.BeforeCount = entry.MetadataCount();
    if (args.empty()) {
        result.Error = kNoArguments;
        return result;
    }
    // The path may have become a device, FIFO or folder since it was inspected.
    if (struct stat st {}; ::stat(entry.Path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        result.Error = scanner::kNotRegularFile;
        return result;
    }
    if (!scanner::IsWritable(entry.Path)) {
        result.Error = readOnlyMessage(entry.Ext);
        return result;
    }
    if (request.ReplaceOriginal) return cleanInPlace(ctx, entry, args, request, std::move(result));
    return cleanToCopy(ctx, entry, args, request, std::move(result));
}

model::CleanFileResult Engine::cleanToCopy(const Context& ctx, const model::FileEntry& entry,
                                           const std::vector<std::string>& args, const model::CleanRequest& request,
                                           model::CleanFileResult result) const {
    const std::string output = OutputPath(entry.Path, request.OutputFolder, request.Suffix);
    const std::string temp = output + kWriteTempSuffix;
    // A leftover from an interrupted run would make ExifTool refuse the name.
    ::unlink(temp.c_str());
    if (auto failure = Runner.WriteArgs(ctx, entry.Path, temp, args)) {
        ::unlink(temp.c_str());
        result.Error = describeCleanError(*failure);
        return result;
    }
    if (Status settled = settlePdf(temp, entry.Path); !settled) {
        ::unlink(temp.c_str());
        result.Error = settled.message();
        return result;
    }
    if (::rename(temp.c_str(), output.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        result.Error = kNotFinalized + renameError(temp, output, err).message;
        return result;
    }
    result.OutputPath = output;
    result.Success = verifyPromise(ctx, output, request, result);
    return result;
}

model::CleanFileResult Engine::cleanInPlace(const Context& ctx, const model::FileEntry& entry,
                                            const std::vector<std::string>& args, const model::CleanRequest& request,
                                            model::CleanFileResult result) const {
    const std::string backup = BackupPath(entry.Path);
    if (Status copied = copyFile(entry.Path, backup); !copied) {
        result.Error = kBackupFailed + copied.message();
        return result;
    }
    result.BackupPath = backup;

    std::optional<exiftool::RunError> failure = Runner.WriteArgsInPlace(ctx, entry.Path, args);
    result.OutputPath = entry.Path;
    Status settled;
    if (!failure) settled = settlePdf(entry.Path, entry.Path);
    if (!failure && settled) {
        result.Success = verifyPromise(ctx, entry.Path, request, result);
        return result;
    }

    // The file's state after a failed write must be known even when the batch
    // was cancelled, so this inspection gets its own bounded context.
    {
        auto [recoveryCtx, release] = Context::WithTimeout(Context::Background(), kRecoveryInspectionLimit);
        const ReleaseOnExit guard{release};
        (void)verify(recoveryCtx, entry.Path, result);
    }

    std::string message = kInPlaceFailed + (failure ? describeCleanError(*failure) : settled.message());
    if (!result.Error.empty()) message += "; " + result.Error;
    result.Error = message;
    auto record = std::make_shared<model::FileEntry>(*result.Inspection);
    record->CleanError = message;
    result.Inspection = std::move(record);
    return result;
}

bool Engine::verify(const Context& ctx, const std::string& path, model::CleanFileResult& result) const {
    auto record = std::make_shared<model::FileEntry>(Scanner.Scan(ctx, result.FileID, path));
    record->CleanedPath = path;
    if (record->Status == model::status::Error) {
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
    if (args.empty() || Runner.WriteArgsInPlace(ctx, path, args)) return false;
    return static_cast<bool>(settlePdf(path, path));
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
        const auto args = pass == 0 ? targetedRemovalArgs(leftovers)
                                    : blockRemovalArgs(leftovers, familiesOf(ctx, path, leftovers));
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
