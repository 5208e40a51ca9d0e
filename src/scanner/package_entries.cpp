/*
 * Gathers a package's own findings and those of the files inside it into one flat list, then
 * merges that list into the file's entry. Two functions call each other to do so: one reads a
 * package, the other copies an embedded file out to a private folder and reads it there, going
 * back to the first when it is itself a package. The depth and the path of parts travel down with
 * the calls, while all levels append to the same list.
 */
#include "scanner/package_entries.hpp"

#include "base/private_folder.hpp"
#include "exiftool/parse.hpp"
#include "package/document.hpp"
#include "scanner/catalog.hpp"
#include "scanner/classify.hpp"
#include "scanner/scan.hpp"
#include "scanner/timed_tracks.hpp"

namespace nimbrel::scanner::detail {

namespace {

constexpr const char* kDocumentGroup = "Document";
// A document embedded in a document embedded in another is read no deeper.
constexpr int kMaxDepth = 2;

// Declared ahead because it and readEmbedded call each other. `within` is the path of parts
// leading to this package, empty for the outermost, whose depth is 0. Entries appended before an
// error stay in `out`.
Status readPackage(const Context& ctx, const exiftool::Runner& runner, const std::string& path,
                   const std::string& within, int depth, std::vector<model::MetadataEntry>& out);

// The embedded file's own metadata, read by ExifTool (a picture) or by the
// package reader (a document).
void readEmbedded(const Context& ctx, const exiftool::Runner& runner, const package::Archive& archive,
                  const std::string& name, const std::string& within, int depth, const PrivateFolder& folder,
                  size_t number, std::vector<model::MetadataEntry>& out) {
    const FormatRow* format = FormatOf(name);
    if (!format || format->Clean == Cleaning::InspectOnly) return;
    auto bytes = archive.Read(name);
    if (!bytes) return;
    // The copy is named from the depth and the index, as in "e0-3.jpg", so parts with the same
    // base name in different directories cannot collide. The extension is the first of the
    // format's row: a ".jpeg" part becomes ".jpg".
    auto path =
        folder.Write("e" + std::to_string(depth) + "-" + std::to_string(number) + format->Extensions.front(), *bytes);
    if (!path) return;
    const std::string part = within.empty() ? name : within + "/" + name;
    if (format->Clean == Cleaning::Package) {
        if (depth < kMaxDepth) (void)readPackage(ctx, runner, *path, part, depth + 1, out);
        return;
    }
    const auto json = runner.ReadJson(ctx, *path);
    if (!json) return;
    auto raw = exiftool::ParseJson(*json);
    if (!raw || !raw->Error.empty()) return;
    for (const auto& tag : raw->Tags) {
        // Classified by ExifTool's own group, before the part's path is put in front: the colour
        // profile test looks at how the group begins, and would miss it behind a prefix.
        const Classification c = ClassifyValue(tag.Group, tag.Tag, tag.Value);
        out.push_back({EmbeddedGroup(part, tag.Group), tag.Tag, HumanizeTag(tag.Tag) + " (in " + part + ")", tag.Value,
                       c.Category, c.Sensitive, c.Removable});
    }
    if (format->Clean != Cleaning::Video) return;
    const auto tracks = runner.ReadEmbedded(ctx, *path);
    if (!tracks) return;
    // These entries arrive classified; only their group and label gain the part's path.
    for (auto& e : TimedTrackEntries(*tracks)) {
        e.Group = EmbeddedGroup(part, e.Group);
        e.Label += " (in " + part + ")";
        out.push_back(std::move(e));
    }
}

Status readPackage(const Context& ctx, const exiftool::Runner& runner, const std::string& path,
                   const std::string& within, int depth, std::vector<model::MetadataEntry>& out) {
    auto archive = package::Archive::Open(path);
    if (!archive) return archive.error();
    auto reading = package::ReadDocument(*archive);
    if (!reading) return reading.error();
    const std::string group = within.empty() ? kDocumentGroup : EmbeddedGroup(within, kDocumentGroup);
    for (const auto& f : reading->Findings) {
        const Classification c = Classify(group, f.Tag);
        std::string label = within.empty() ? f.Label : f.Label + " (in " + within + ")";
        // The package cleaner takes every removable finding of a category it
        // cleans, "other" (custom properties, thumbnails) included.
        out.push_back({group, f.Tag, std::move(label), f.Value, c.Category, c.Sensitive, f.Removable});
    }
    // With nothing to copy out, no private folder is made.
    if (reading->Embedded.empty() && reading->Versions.empty()) return {};
    auto folder = PrivateFolder::Create();
    if (!folder) return folder.error();
    for (size_t i = 0; i < reading->Embedded.size(); ++i)
        readEmbedded(ctx, runner, *archive, reading->Embedded[i], within, depth, *folder, i, out);
    // Earlier versions are whole documents: what they hold is read as the package's own is.
    for (size_t i = 0; i < reading->Versions.size() && depth < kMaxDepth; ++i) {
        const std::string& name = reading->Versions[i];
        auto bytes = archive->Read(name);
        if (!bytes) return bytes.error();
        auto path = folder->Write("v" + std::to_string(depth) + "-" + std::to_string(i) + ".zip", *bytes);
        if (!path) return path.error();
        const std::string part = within.empty() ? name : within + "/" + name;
        // Each level puts its part's name before the message, so a failure in a version within a
        // version reads "outer: inner: reason".
        if (Status read = readPackage(ctx, runner, *path, part, depth + 1, out); !read)
            return MakeError(name + ": " + read.message());
    }
    return {};
}

}  // namespace

std::string EmbeddedGroup(const std::string& part, const std::string& group) { return part + ":" + group; }

void AddPackageEntries(const Context& ctx, const exiftool::Runner& runner, model::FileEntry& entry) {
    std::vector<model::MetadataEntry> found;
    if (Status read = readPackage(ctx, runner, entry.Path, "", 0, found); !read) {
        entry.InspectOnlyReason = read.message();
        entry.Writable = false;
    }
    // Done after a failed read too, so what was found before the failure is still shown. Metadata
    // is created only when there is something to add.
    if (!found.empty()) {
        if (!entry.Metadata) entry.Metadata.emplace();
        for (auto& e : found) entry.Metadata->push_back(std::move(e));
    }
    // Has to follow the merge, so that the summary covers the added entries, and precede the
    // status below, which must have the last word.
    SummariseEntry(entry);
    // What the reader could not reach may hold anything.
    if (!entry.InspectOnlyReason.empty()) entry.Status = model::file_status::kSensitiveMetadataFound;
}

}  // namespace nimbrel::scanner::detail
