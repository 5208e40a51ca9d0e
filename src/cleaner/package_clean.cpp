// An Office or OpenDocument package cleaned by Nimbrel's own package editor:
// ExifTool only reads these formats. Pictures inside are cleaned by ExifTool
// with the batch's own arguments, documents inside by this same editor.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "base/new_file.hpp"
#include "base/paths.hpp"
#include "cleaner/clean.hpp"
#include "cleaner/pdf_rewrite.hpp"
#include "cleaner/placement.hpp"
#include "cleaner/profile.hpp"
#include "cleaner/video_clean.hpp"
#include "package/document.hpp"
#include "scanner/catalog.hpp"

namespace nimbrel::cleaner {

namespace {

constexpr const char* kTextChanged = "the document's text would have changed";
// A document inside a document inside another is cleaned no deeper.
constexpr int kMaxDepth = 3;

// Returns a workspace file's bytes, held in memory as a whole. The name is resolved against the
// workspace's open descriptor, and O_NOFOLLOW makes the open fail if the name is a symbolic link.
Result<std::string> readWhole(const detail::Workspace& workspace, const std::string& name) {
    FileDescriptor fd(::openat(workspace.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return SystemError("open", workspace.PathOf(name), errno);
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        // A signal that arrives before any data is read is no failure; the read is simply tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return SystemError("read", workspace.PathOf(name), errno);
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

// Creates `name` and fails if it already exists (O_EXCL), so a caller needs a name not used before
// in this workspace. Mode 0600 keeps the document's content readable by its owner alone.
Status writeNew(const detail::Workspace& workspace, const std::string& name, const std::string& bytes) {
    FileDescriptor fd(
        ::openat(workspace.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) return SystemError("open", workspace.PathOf(name), errno);
    // One write may take only part of the bytes, so `done` moves on by what was really written.
    // Empty input skips the loop and leaves an empty file.
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return SystemError("write", workspace.PathOf(name), errno);
        done += static_cast<size_t>(n);
    }
    // Closed by hand rather than by the destructor, because some file systems report a failed
    // write only at close.
    if (fd.Close() != 0) return SystemError("close", workspace.PathOf(name), errno);
    return {};
}

}  // namespace

// One package's clean, with what its embedded files need.
struct Engine::PackageJob {
    // The references are borrowed from the cleanPackage call that builds the job, so the job must
    // not outlive that call.
    const Engine& Owner;
    const Context& Ctx;
    const detail::Workspace& Space;
    const model::CleanRequest& Request;
    const std::vector<std::string>& Args;
    // What the inspection read in the package, embedded files included.
    const std::optional<std::vector<model::MetadataEntry>>& Entries;
    std::vector<model::Category> Removed;
    // Shared by every nesting level of the job, so inner and outer files never get the same name;
    // atomic, so that holds for simultaneous callers too.
    std::atomic<int> Names{0};

    bool Removes(std::string_view tag) const {
        const model::Category category = scanner::CategoryOfTag(tag);
        return std::find(Removed.begin(), Removed.end(), category) != Removed.end();
    }

    // The first calls give names such as "e0.zip" and "e1.tmp": the number alone makes them
    // distinct, whatever the extension.
    std::string FreshName(const std::string& ext) { return "e" + std::to_string(Names++) + ext; }

    // The inspection's entries of the picture `name` under their own groups,
    // so that its own XMP toolkit stays while software does.
    std::optional<std::vector<model::MetadataEntry>> EntriesOf(const std::string& name, int depth) const {
        // No value means that nothing is known of the file, either because the package has no
        // inspection or because the file lies in an inner package. An empty list means instead
        // that the inspection has no entry under this name.
        if (!Entries || depth > 0) return std::nullopt;
        // For the picture "media/a.jpg", an entry of group "media/a.jpg:XMP" is copied with group
        // "XMP". The colon keeps a longer file name that merely starts alike from matching.
        const std::string prefix = name + ":";
        std::vector<model::MetadataEntry> own;
        for (const auto& e : *Entries)
            if (e.Group.rfind(prefix, 0) == 0) {
                own.push_back(e);
                own.back().Group = e.Group.substr(prefix.size());
            }
        return own;
    }

    // Cleans the package `from` into `to`, and is where the recursion turns: the callbacks lead to
    // CleanEmbedded and CleanVersion, which call back here with depth + 1 for a package found
    // inside. `depth` is 0 for the outermost package.
    Status CleanFile(const std::string& from, const std::string& to, int depth) {
        auto archive = package::Archive::Open(Space.PathOf(from));
        if (!archive) return archive.error();
        package::CleanPlan plan;
        plan.Removes = [this](std::string_view tag) { return Removes(tag); };
        plan.CleanEmbedded = [this, depth](const std::string& name, const std::string& bytes) {
            return CleanEmbedded(name, bytes, depth);
        };
        plan.CleanVersion = [this, depth](const std::string& name, const std::string& bytes) {
            return CleanVersion(name, bytes, depth);
        };
        return package::CleanDocument(*archive, plan, Space.PathOf(to));
    }

    // An earlier version is itself a package, so its bytes go through a workspace file and
    // CleanFile like an embedded document. One that cannot be cleaned gives an error, never its
    // uncleaned bytes.
    Result<std::string> CleanVersion(const std::string& name, const std::string& bytes, int depth) {
        if (depth >= kMaxDepth) return MakeError("earlier version " + name + " could not be cleaned");
        const std::string in = FreshName(".zip");
        const std::string out = FreshName(".tmp");
        if (Status written = writeNew(Space, in, bytes); !written) return written.error();
        Status cleaned = CleanFile(in, out, depth + 1);
        (void)::unlinkat(Space.fd(), in.c_str(), 0);
        if (!cleaned) {
            (void)::unlinkat(Space.fd(), out.c_str(), 0);
            return MakeError("earlier version " + name + " could not be cleaned: " + cleaned.message());
        }
        auto result = readWhole(Space, out);
        (void)::unlinkat(Space.fd(), out.c_str(), 0);
        return result;
    }

    // An embedded video as a file of its own is cleaned: its timed tracks
    // go by the remux when the request removes them, and ExifTool then gives
    // back what the request keeps.
    Status CleanVideo(const std::string& in, const std::string& out,
                      const std::optional<std::vector<model::MetadataEntry>>& entries, int64_t size) {
        // These arguments serve a video that keeps its tracks; the remux branch below replaces
        // them.
        std::vector<std::string> args = detail::VideoWriteArgs(Args, Request);
        std::string from = in;
        const std::string remuxed = FreshName(Extension(in));
        if (detail::RemovesTimedTracks(entries, Request)) {
            if (Status done = RemoveDataTracks(Ctx, Owner.Ffmpeg, Space.PathOf(in), Space.PathOf(remuxed), size); !done)
                return done;
            // This profile keeps nothing that would have to be given back, so the remuxed file
            // becomes the result by a rename and ExifTool is not run.
            if (Request.Profile == model::profile_name::kAll) {
                if (::renameat(Space.fd(), remuxed.c_str(), Space.fd(), out.c_str()) != 0)
                    return SystemError("rename", Space.PathOf(out), errno);
                return {};
            }
            // The kept tags are read from `in`, not from the remuxed file, so `in` must exist
            // until the write below is done; CleanEmbedded deletes it only after this method
            // returns.
            args = detail::KeptTagsArgs(Space.PathOf(in), Request);
            from = remuxed;
        }
        for (auto& arg : detail::ToolkitArgs(entries, Request)) args.push_back(std::move(arg));
        // Without a remux `from` is still `in`, and the unlink that follows finds no file, which
        // is harmless as its result is ignored.
        Status written = Owner.Runner.WriteArgs(Ctx, Space.PathOf(from), Space.PathOf(out), args);
        (void)::unlinkat(Space.fd(), remuxed.c_str(), 0);
        // The error kind is carried over with the reworded message, because CleanEmbedded tells a
        // cancel from a failure by it.
        if (!written) return MakeError(written.Kind(), detail::PlainVideoRefusal(written.message()));
        return {};
    }

    // Has three outcomes: an empty optional for a format that is unknown or only inspected, the
    // cleaned bytes, or an error. The format is chosen by the file's name, not its content.
    Result<std::optional<std::string>> CleanEmbedded(const std::string& name, const std::string& bytes, int depth) {
        const scanner::FormatRow* format = scanner::FormatOf(name);
        if (!format || format->Clean == scanner::Cleaning::InspectOnly) return std::optional<std::string>{};
        // Asked for each embedded file, so a cancel takes effect between the files of a large
        // package.
        if (Ctx.Cancelled()) return MakeError(ErrorKind::Cancelled, "cancelled");
        const std::string in = FreshName(format->Extensions.front());
        const std::string out = FreshName(".tmp");
        if (Status written = writeNew(Space, in, bytes); !written) return written.error();
        Status cleaned;
        if (format->Clean == scanner::Cleaning::Package) {
            // Packages at depth 0, 1 and 2 may open one more level, so CleanFile runs at depth 3
            // at most; a package found there gives an error.
            cleaned = depth < kMaxDepth ? CleanFile(in, out, depth + 1)
                                        : Status(MakeError("embedded file " + name + " could not be cleaned"));
        } else if (format->Clean == scanner::Cleaning::Video) {
            cleaned = CleanVideo(in, out, EntriesOf(name, depth), static_cast<int64_t>(bytes.size()));
        } else {
            // A copy, since the toolkit arguments depend on this one file and must not reach the
            // next.
            std::vector<std::string> args = Args;
            for (auto& arg : detail::ToolkitArgs(EntriesOf(name, depth), Request)) args.push_back(std::move(arg));
            cleaned = Owner.Runner.WriteArgs(Ctx, Space.PathOf(in), Space.PathOf(out), args);
            // The rewrite works on ExifTool's output in place, so it runs only after a write that
            // succeeded.
            if (cleaned && format->Clean == scanner::Cleaning::ExifToolWriteAndPdfRewrite)
                cleaned = detail::RewritePdf(Space.PathOf(out));
        }
        (void)::unlinkat(Space.fd(), in.c_str(), 0);
        if (!cleaned) {
            (void)::unlinkat(Space.fd(), out.c_str(), 0);
            // A cancel goes up unwrapped to keep its kind; any other failure is given the embedded
            // file's name.
            if (cleaned.Kind() == ErrorKind::Cancelled) return cleaned.error();
            return MakeError("embedded file " + name + " could not be cleaned: " + cleaned.message());
        }
        auto result = readWhole(Space, out);
        (void)::unlinkat(Space.fd(), out.c_str(), 0);
        if (!result) return result.error();
        return std::optional<std::string>(std::move(*result));
    }
};

Status Engine::cleanPackage(const Context& ctx, const model::FileEntry& entry, const detail::Workspace& workspace,
                            const std::string& source, const std::string& written, const model::CleanRequest& request,
                            const std::vector<std::string>& args) const {
    // The values follow the order of the fields; Names is left out and starts at 0.
    PackageJob job{*this, ctx, workspace, request, args, entry.Metadata, detail::RemovedCategories(request)};
    // A failed clean leaves no partial `written` behind, while `source` is kept.
    if (Status cleaned = job.CleanFile(source, written, 0); !cleaned) {
        (void)::unlinkat(workspace.fd(), written.c_str(), 0);
        return cleaned;
    }
    // The text a reader sees must come out as it went in: the clean takes
    // metadata, comments and the record of changes, never the document.
    auto before = package::Archive::Open(workspace.PathOf(source));
    auto after = package::Archive::Open(workspace.PathOf(written));
    // A source that cannot be read is reported as its own error, but a cleaned file that cannot be
    // opened counts as changed text, since nothing then shows that the text survived.
    if (!before) return before.error();
    if (!after) return MakeError(kTextChanged + std::string(": ") + after.message());
    auto textBefore = package::VisibleText(*before);
    auto textAfter = package::VisibleText(*after);
    if (!textBefore) return textBefore.error();
    // The texts must match exactly; one that cannot be extracted from the cleaned file fails the
    // clean just as a difference does.
    if (!textAfter || *textAfter != *textBefore) return MakeError(kTextChanged);
    return {};
}

}  // namespace nimbrel::cleaner
