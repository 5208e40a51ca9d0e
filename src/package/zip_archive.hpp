#pragma once
// A document package (a ZIP archive) read through libzip, within limits that a
// hostile file cannot pass. Entry names are checked here once and are only
// ever looked up, never used as paths.
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace nimbrel::package {

struct EntryChange;
struct WriteOptions;

// The texts a person reads when a package is refused; each failure's message
// starts with one of them.
inline constexpr const char* kEncrypted = "password-protected document: cannot be cleaned without its password";
inline constexpr const char* kDamaged = "damaged document: ";
inline constexpr const char* kTooLarge = "document too large to open safely: ";
inline constexpr const char* kUnsafeName = "unsafe entry name in document: ";

struct Limits {
    uint64_t MaxEntries = 20000;
    // Uncompressed sizes, as the archive states them and as read.
    uint64_t MaxEntrySize = uint64_t{512} << 20;
    uint64_t MaxTotalSize = uint64_t{2} << 30;
    // Uncompressed over compressed size, checked for entries over RatioFloor
    // bytes (small XML parts reach 50 and more honestly).
    uint64_t MaxRatio = 200;
    uint64_t RatioFloor = uint64_t{1} << 20;
};

struct ZipEntry {
    uint64_t Index = 0;
    // The name's bytes as the archive stores them (no conversion from the
    // old DOS code page).
    std::string Name;
    uint64_t Size = 0;
    uint64_t CompressedSize = 0;
    // ZIP's method number: 0 stored, 8 deflated.
    uint16_t Method = 0;
    // The DOS date and time the entry carries, as stored in the central
    // directory (the same whatever the time zone the program runs in).
    uint16_t DosDate = 0;
    uint16_t DosTime = 0;
    // Whether the entry holds any extra field, in its local or central header
    // (the ZIP64 and UTF-8 name fields that libzip writes itself when it needs
    // them are not counted: they reveal nothing of their own).
    bool HasExtraFields = false;
    // Whether the central directory records a host system other than DOS or
    // attribute bits other than zero (the host that wrote the entry, its Unix
    // mode). Office and LibreOffice write DOS and zero; Info-ZIP's zip and
    // python's zipfile write Unix and the file's mode.
    bool HasHostAttributes = false;
    // The entry's own comment, empty when there is none.
    std::string Comment = {};

    // 1980-01-01 00:00, the date Office gives every entry: no moment at all.
    bool AtDosEpoch() const { return DosDate == ((0 << 9) | (1 << 5) | 1) && DosTime == 0; }
    bool IsFolder() const { return !Name.empty() && Name.back() == '/'; }
};

class Archive {
public:
    // Opens the file read only. A refused package fails with a message that
    // starts with kEncrypted (an OLE2 container, as encrypted OOXML is, or a
    // ZIP entry encrypted), kDamaged, kTooLarge or kUnsafeName (an empty,
    // absolute, backslashed or ".." name, one holding a NUL, or one name
    // twice). Archives whose local headers disagree with the central
    // directory, or whose entries share bytes, are damaged.
    static Result<Archive> Open(const std::string& path, const Limits& limits = {});

    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;
    ~Archive();

    const std::string& Path() const;
    // In the order of the central directory.
    const std::vector<ZipEntry>& Entries() const;
    const ZipEntry* Find(std::string_view name) const;
    // The entry's uncompressed bytes, its CRC checked; within the limits:
    // reading stops past the entry's stated size (an entry that inflates
    // further fails with kTooLarge) and one that ends short fails with
    // kDamaged. Safe to call from several threads at once.
    Result<std::string> Read(const ZipEntry& entry) const;
    Result<std::string> Read(std::string_view name) const;
    // The archive comment, empty when there is none.
    const std::string& Comment() const;

    struct Impl;

private:
    friend Status WritePackage(const Archive& source, const std::vector<std::pair<std::string, EntryChange>>& changes,
                               const WriteOptions& options, const std::string& path);

    explicit Archive(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// What a written package holds for one entry of its source.
struct EntryChange {
    enum class Kind { Copy, Replace, Remove };
    Kind What = Kind::Copy;
    // The new uncompressed bytes of a replaced entry.
    std::string Content = {};
};

struct WriteOptions {
    // Every entry dated 1980-01-01 00:00; otherwise each keeps its own date.
    bool ResetDates = false;
    // No extra fields, and DOS as the host with no attribute bits.
    bool DropExtraFields = false;
    // No archive comment and no entry comment.
    bool DropComment = false;
};

// Writes a new package at `path` (which must not exist) holding the source's
// entries in their order: copied ones with their compressed bytes as they
// are, replaced ones deflated (a "mimetype" entry stored), removed ones left
// out. A "mimetype" entry never carries an extra field. Each entry keeps its
// DOS date, host and attributes, extra fields and comment unless the options
// drop them. Nothing depends on the clock or the time zone: the same source,
// changes and options give the same bytes. `changes` names entries of the
// source (another name fails); a package left with no entry fails. On any
// failure nothing is left at `path`.
Status WritePackage(const Archive& source, const std::vector<std::pair<std::string, EntryChange>>& changes,
                    const WriteOptions& options, const std::string& path);

}  // namespace nimbrel::package
