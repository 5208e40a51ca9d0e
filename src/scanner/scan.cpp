#include "scanner/scan.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "exiftool/plain_message.hpp"
#include "package/zip_archive.hpp"
#include "scanner/catalog.hpp"
#include "scanner/classify.hpp"
#include "scanner/package_entries.hpp"
#include "scanner/read_in_part.hpp"
#include "scanner/timed_tracks.hpp"

namespace nimbrel::scanner {

namespace {

bool isLower(char32_t c) { return c >= 'a' && c <= 'z'; }
bool isUpper(char32_t c) { return c >= 'A' && c <= 'Z'; }

// Every warning ExifTool gives for the file, or why they could not be read.
Result<std::vector<std::string>> allWarnings(const exiftool::Runner& runner, const Context& ctx,
                                             const std::string& path) {
    const auto out = runner.ReadWarnings(ctx, path);
    if (!out) return out.error();
    auto raw = exiftool::ParseJson(*out);
    if (!raw) return raw.error();
    return std::move(raw->Warnings);
}

}  // namespace

std::string detail::HumanizeTag(std::string_view tag) {
    std::u32string chars;
    for (size_t pos = 0; pos < tag.size();) chars.push_back(utf8::Decode(tag, pos));
    std::string label;
    label.reserve(tag.size() + 8);
    for (size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (i > 0 && isUpper(c)) {
            const char32_t prev = chars[i - 1];
            const bool nextLower = i + 1 < chars.size() && isLower(chars[i + 1]);
            if (isLower(prev) || (isUpper(prev) && nextLower)) label += ' ';
        }
        utf8::Append(label, c);
    }
    return label;
}

void detail::PopulateEntry(model::FileEntry& entry, const exiftool::RawFile& raw) {
    std::vector<model::MetadataEntry> metadata;
    metadata.reserve(raw.Tags.size());
    for (const auto& tag : raw.Tags) {
        const Classification c = ClassifyValue(tag.Group, tag.Tag, tag.Value);
        metadata.push_back({tag.Group, tag.Tag, HumanizeTag(tag.Tag), tag.Value, c.Category, c.Sensitive, c.Removable});
    }
    entry.Metadata.reset();
    if (!metadata.empty()) entry.Metadata = std::move(metadata);
    // What ExifTool could not read may hold anything: such a file is counted
    // as holding personal data, whatever the part it read shows.
    if (const std::string partial = PartialReadWarning(raw.Warnings); !partial.empty())
        entry.ReadWarning = kReadInPart + partial;
    SummariseEntry(entry);
}

void detail::SummariseEntry(model::FileEntry& entry) {
    const auto& categories = Categories();
    std::vector<bool> noted(categories.size(), false);
    if (entry.Metadata)
        for (const auto& e : *entry.Metadata) {
            if (!e.Sensitive) continue;
            for (size_t i = 0; i < categories.size(); ++i)
                if (categories[i].Name == e.Category) noted[i] = true;
        }
    std::vector<model::Category> sensitive;
    for (size_t i = 0; i < noted.size(); ++i)
        if (noted[i]) sensitive.push_back(categories[i].Name);
    entry.Sensitive.reset();
    if (!sensitive.empty()) entry.Sensitive = std::move(sensitive);
    entry.Status = entry.Sensitive  ? model::file_status::kSensitiveMetadataFound
                   : entry.Metadata ? model::file_status::kMetadataFound
                                    : model::file_status::kClean;
    if (entry.ReadOnlyInPart()) entry.Status = model::file_status::kSensitiveMetadataFound;
}

model::FileEntry Engine::Scan(const Context& ctx, const std::string& id, const std::string& path) const {
    model::FileEntry entry;
    entry.Id = id;
    entry.Path = path;
    entry.Name = BaseName(path);
    entry.Ext = LowerExtension(path);

    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        entry.Status = model::file_status::kError;
        entry.Error = "cannot access file: stat " + path + ": " + std::strerror(errno);
        return entry;
    }
    if (!S_ISREG(st.st_mode)) {
        entry.Status = model::file_status::kError;
        entry.Error = kNotRegularFile;
        return entry;
    }
    entry.Size = st.st_size;
    if (!IsSupported(path)) {
        entry.Status = model::file_status::kUnsupported;
        return entry;
    }
    entry.Writable = IsWritable(path);

    const auto out = Runner.ReadJson(ctx, path);
    if (!out) {
        entry.Status = model::file_status::kError;
        entry.Error = out.message();
        return entry;
    }
    auto raw = exiftool::ParseJson(*out);
    if (!raw) {
        entry.Status = model::file_status::kError;
        entry.Error = raw.message();
        return entry;
    }
    if (!raw->Error.empty()) {
        entry.Status = model::file_status::kError;
        // An error ExifTool reports with a successful exit, said as a failed run is.
        entry.Error = exiftool::PlainMessage(raw->Error, 0);
        return entry;
    }
    // The name promised a supported format but the content is something else
    // (a text file named .pdf): its tags would all sit in the File group and
    // the file would pass for clean.
    if (!raw->FileType.empty() && !detail::IsSupportedFileType(raw->FileType)) {
        entry.Status = model::file_status::kError;
        entry.Error = "unsupported content: ExifTool reads this file as " + raw->FileType;
        // An encrypted Office document is no ZIP package at all: the package
        // reader says why better than the type ExifTool finds.
        if (IsPackage(path))
            if (auto archive = package::Archive::Open(path); !archive) entry.Error = archive.message();
        return entry;
    }
    // ExifTool's JSON keeps one warning, its first: when that one is harmless
    // a later one may still say that part of the file went unread (a locked
    // PDF whose header does not start the file), so all of them are read.
    if (!raw->Warnings.empty() && detail::PartialReadWarning(raw->Warnings).empty()) {
        auto warnings = allWarnings(Runner, ctx, path);
        if (!warnings) {
            entry.Status = model::file_status::kError;
            entry.Error = warnings.message();
            return entry;
        }
        raw->Warnings = std::move(*warnings);
    }
    detail::PopulateEntry(entry, *raw);
    if (IsPackage(path)) detail::AddPackageEntries(ctx, Runner, entry);
    if (IsVideo(path)) detail::AddTimedTrackEntries(ctx, Runner, entry);
    return entry;
}

}  // namespace nimbrel::scanner
