#include "package/zip_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "base/new_file.hpp"
#include "base/paths.hpp"

namespace nimbrel::package {

namespace {

// libzip's handles, each with the call that frees it.
struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileClose>;

struct ZipSourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using ZipSourceHandle = std::unique_ptr<zip_source_t, ZipSourceFree>;

constexpr std::array<unsigned char, 8> kCompoundFileMagic = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Record sizes and signatures of the ZIP format.
constexpr uint64_t kEndRecordSize = 22;
constexpr uint64_t kZip64LocatorSize = 20;
constexpr uint64_t kZip64EndRecordSize = 56;
constexpr uint64_t kCentralRecordSize = 46;
constexpr uint64_t kLocalRecordSize = 30;
constexpr uint64_t kMaxCommentSize = 0xFFFF;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr int kMaxEndCandidates = 4;
// General purpose flags: the entry is encrypted, strongly encrypted.
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagStrongEncryption = 0x0040;
// 1980-01-01 00:00.
constexpr uint16_t kEpochDate = (0 << 9) | (1 << 5) | 1;
constexpr uint16_t kEpochTime = 0;
// Replaced parts are deflated at zlib's usual level: a fraction of level 9's
// time for nearly the same size.
constexpr zip_uint32_t kDeflateLevel = 6;
constexpr size_t kReadChunk = size_t{64} << 10;

constexpr const char* kMimetypeName = "mimetype";

uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char* p) { return uint32_t{le16(p)} | (uint32_t{le16(p + 2)} << 16); }
uint64_t le64(const unsigned char* p) { return uint64_t{le32(p)} | (uint64_t{le32(p + 4)} << 32); }
void putLe16(unsigned char* p, uint16_t value) {
    p[0] = static_cast<unsigned char>(value & 0xFF);
    p[1] = static_cast<unsigned char>(value >> 8);
}

// A name as people read it in a message: control bytes escaped.
std::string shownName(std::string_view name) {
    static const char* const kHex = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

Error damaged(const std::string& reason) { return MakeError(std::string(kDamaged) + reason); }
Error tooLarge(const std::string& reason) { return MakeError(std::string(kTooLarge) + reason); }

std::string libzipReason(zip_error_t* error) { return zip_error_strerror(error); }

std::string libzipReason(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Exactly `size` bytes at `offset`, or nothing when the file holds fewer.
Result<std::string> readAt(int fd, uint64_t offset, size_t size, const std::string& path) {
    std::string bytes(size, '\0');
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return SystemError("read", path, errno);
        }
        if (n == 0) return damaged("the file ends inside a record");
        done += static_cast<size_t>(n);
    }
    return bytes;
}

const unsigned char* bytesOf(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// One entry as its central record and its local header place it in the file.
struct RawEntry {
    std::string Name;
    uint16_t Flags = 0;
    uint16_t DosTime = 0;
    uint16_t DosDate = 0;
    uint64_t CompressedSize = 0;
    uint64_t CentralOffset = 0;
    uint64_t CentralExtraOffset = 0;
    uint16_t CentralExtraSize = 0;
    uint64_t LocalOffset = 0;
    uint64_t LocalExtraOffset = 0;
    uint16_t LocalExtraSize = 0;
};

struct EndRecord {
    uint64_t Entries = 0;
    uint64_t DirectorySize = 0;
    uint64_t DirectoryOffset = 0;
    // Where the central directory must end: the ZIP64 end record or the end
    // record itself.
    uint64_t DirectoryEnd = 0;
};

// The end record at `at` (its signature checked by the caller), with its
// ZIP64 counterpart when a locator precedes it; nullopt when it does not hold
// together, as a stray signature inside an archive comment would not.
std::optional<EndRecord> parseEndRecord(int fd, const std::string& tail, uint64_t tailOffset, size_t at,
                                        const std::string& path) {
    const unsigned char* p = bytesOf(tail) + at;
    if (at + kEndRecordSize + le16(p + 20) != tail.size()) return std::nullopt;
    if (le16(p + 4) != 0 || le16(p + 6) != 0 || le16(p + 8) != le16(p + 10)) return std::nullopt;
    EndRecord end{le16(p + 10), le32(p + 12), le32(p + 16), tailOffset + at};
    if (at >= kZip64LocatorSize && le32(p - kZip64LocatorSize) == kZip64LocatorSignature) {
        const unsigned char* locator = p - kZip64LocatorSize;
        const uint64_t zip64End = le64(locator + 8);
        if (zip64End + kZip64EndRecordSize > tailOffset + at - kZip64LocatorSize) return std::nullopt;
        auto record = readAt(fd, zip64End, kZip64EndRecordSize, path);
        if (!record) return std::nullopt;
        const unsigned char* z = bytesOf(*record);
        if (le32(z) != kZip64EndSignature || le32(z + 16) != 0 || le32(z + 20) != 0 || le64(z + 24) != le64(z + 32))
            return std::nullopt;
        end = EndRecord{le64(z + 32), le64(z + 40), le64(z + 48), zip64End};
    }
    if (end.DirectoryOffset > end.DirectoryEnd || end.DirectoryEnd - end.DirectoryOffset != end.DirectorySize)
        return std::nullopt;
    return end;
}

// The value a ZIP64 extra field holds for a central record field that says
// 0xFFFFFFFF (or 0xFFFF for the disk): the fields present come in a fixed
// order, each only when its central field is saturated.
Result<uint64_t> zip64Value(const std::string& extra, int wanted, const std::array<bool, 3>& saturated) {
    size_t at = 0;
    while (at + 4 <= extra.size()) {
        const uint16_t id = le16(bytesOf(extra) + at);
        const uint16_t size = le16(bytesOf(extra) + at + 2);
        if (at + 4 + size > extra.size()) break;
        if (id == kZip64ExtraId) {
            size_t field = at + 4;
            for (int i = 0; i < wanted; ++i)
                if (saturated[static_cast<size_t>(i)]) field += 8;
            if (field + 8 > at + 4 + size) break;
            return le64(bytesOf(extra) + field);
        }
        at += 4 + size;
    }
    return damaged("a ZIP64 size or offset is missing");
}

// Walks the central directory that ends at `end` and each entry's local
// header; fails when a record is cut short or entries overlap.
Result<std::vector<RawEntry>> walkDirectory(int fd, const EndRecord& end, const std::string& path) {
    std::vector<RawEntry> entries;
    entries.reserve(static_cast<size_t>(end.Entries));
    uint64_t at = end.DirectoryOffset;
    for (uint64_t i = 0; i < end.Entries; ++i) {
        if (at + kCentralRecordSize > end.DirectoryEnd) return damaged("the central directory is cut short");
        auto record = readAt(fd, at, kCentralRecordSize, path);
        if (!record) return record.error();
        const unsigned char* p = bytesOf(*record);
        if (le32(p) != kCentralSignature) return damaged("a central directory record is broken");
        const uint16_t nameSize = le16(p + 28);
        const uint16_t extraSize = le16(p + 30);
        const uint16_t commentSize = le16(p + 32);
        const uint64_t recordEnd = at + kCentralRecordSize + nameSize + extraSize + commentSize;
        if (recordEnd > end.DirectoryEnd) return damaged("the central directory is cut short");
        auto name = readAt(fd, at + kCentralRecordSize, nameSize, path);
        if (!name) return name.error();
        RawEntry entry;
        entry.Name = std::move(*name);
        entry.Flags = le16(p + 8);
        entry.DosTime = le16(p + 12);
        entry.DosDate = le16(p + 14);
        entry.CompressedSize = le32(p + 20);
        entry.LocalOffset = le32(p + 42);
        entry.CentralOffset = at;
        entry.CentralExtraOffset = at + kCentralRecordSize + nameSize;
        entry.CentralExtraSize = extraSize;
        const std::array<bool, 3> saturated = {le32(p + 24) == 0xFFFFFFFF, le32(p + 20) == 0xFFFFFFFF,
                                               le32(p + 42) == 0xFFFFFFFF};
        if (saturated[1] || saturated[2]) {
            auto extra = readAt(fd, entry.CentralExtraOffset, extraSize, path);
            if (!extra) return extra.error();
            if (saturated[1]) {
                auto size = zip64Value(*extra, 1, saturated);
                if (!size) return size.error();
                entry.CompressedSize = *size;
            }
            if (saturated[2]) {
                auto offset = zip64Value(*extra, 2, saturated);
                if (!offset) return offset.error();
                entry.LocalOffset = *offset;
            }
        }
        entries.push_back(std::move(entry));
        at = recordEnd;
    }
    if (at != end.DirectoryEnd) return damaged("the central directory holds more than its entries");

    // Each entry's local header and data lie before the central directory
    // and apart from every other entry's: entries that share their bytes are
    // how some archives inflate far past their size.
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    spans.reserve(entries.size());
    for (RawEntry& entry : entries) {
        if (entry.LocalOffset > end.DirectoryOffset || end.DirectoryOffset - entry.LocalOffset < kLocalRecordSize)
            return damaged("an entry lies outside the archive");
        auto header = readAt(fd, entry.LocalOffset, kLocalRecordSize, path);
        if (!header) return header.error();
        const unsigned char* p = bytesOf(*header);
        if (le32(p) != kLocalSignature) return damaged("a local header is broken");
        entry.LocalExtraOffset = entry.LocalOffset + kLocalRecordSize + le16(p + 26);
        entry.LocalExtraSize = le16(p + 28);
        const uint64_t dataStart = entry.LocalExtraOffset + entry.LocalExtraSize;
        if (dataStart > end.DirectoryOffset || end.DirectoryOffset - dataStart < entry.CompressedSize)
            return damaged("an entry lies outside the archive");
        spans.emplace_back(entry.LocalOffset, dataStart + entry.CompressedSize);
    }
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second) return damaged("entries overlap");
    return entries;
}

// The central directory read from the file itself: libzip gives dates only
// through the local time zone and names only up to a NUL. The end record is
// looked for from the end of the file back, as libzip does, through a few
// candidates at most (a comment can be full of false ones); an archive whose
// entry count passes `maxEntries` is refused before any entry is read.
Result<std::vector<RawEntry>> readDirectory(int fd, const std::string& path, uint64_t maxEntries) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return SystemError("stat", path, errno);
    const auto fileSize = static_cast<uint64_t>(st.st_size);
    if (fileSize < kEndRecordSize) return damaged("not a ZIP archive");
    const uint64_t tailSize = std::min<uint64_t>(fileSize, kEndRecordSize + kMaxCommentSize + kZip64LocatorSize);
    auto tail = readAt(fd, fileSize - tailSize, static_cast<size_t>(tailSize), path);
    if (!tail) return tail.error();
    bool found = false;
    std::optional<Error> firstFailure;
    int walked = 0;
    for (size_t at = static_cast<size_t>(tailSize - kEndRecordSize) + 1; at-- > 0 && walked < kMaxEndCandidates;) {
        if (le32(bytesOf(*tail) + at) != kEndSignature) continue;
        found = true;
        auto end = parseEndRecord(fd, *tail, fileSize - tailSize, at, path);
        if (!end) continue;
        ++walked;
        if (end->Entries > maxEntries)
            return tooLarge("more than " + std::to_string(maxEntries) + " entries (" + std::to_string(end->Entries) +
                            ")");
        auto entries = walkDirectory(fd, *end, path);
        if (entries) return entries;
        if (!firstFailure) firstFailure = entries.error();
    }
    if (firstFailure) return *firstFailure;
    return damaged(found ? "the central directory does not hold together" : "not a ZIP archive");
}

struct EntryLayout {
    uint64_t CentralExtraOffset = 0;
    uint16_t CentralExtraSize = 0;
    uint64_t LocalExtraOffset = 0;
    uint16_t LocalExtraSize = 0;
};

// Whether the stated size is more than `ratio` times the compressed size.
bool inflatesPast(uint64_t size, uint64_t compressed, uint64_t ratio) {
    if (compressed == 0) return size > 0;
    const uint64_t whole = size / compressed;
    return whole > ratio || (whole == ratio && size % compressed != 0);
}

bool unsafeName(const std::string& name) {
    if (name.empty() || name.front() == '/') return true;
    if (name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) return true;
    size_t start = 0;
    while (start <= name.size()) {
        size_t stop = name.find('/', start);
        if (stop == std::string::npos) stop = name.size();
        if (name.compare(start, stop - start, "..") == 0) return true;
        start = stop + 1;
    }
    return false;
}

}  // namespace

struct Archive::Impl {
    std::string Path;
    Limits Bounds;
    std::vector<ZipEntry> Entries;
    std::vector<EntryLayout> Layout;
    std::map<std::string, size_t, std::less<>> ByName;
    std::string Comment;
    // The file as opened, for the raw extra fields a written copy keeps.
    FileDescriptor Fd;
    // libzip's handle reads through one file position and is not safe to use
    // from two threads at once.
    mutable std::mutex Mu;
    ZipHandle Zip;
};

Archive::Archive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

const std::string& Archive::Path() const { return impl_->Path; }
const std::vector<ZipEntry>& Archive::Entries() const { return impl_->Entries; }
const std::string& Archive::Comment() const { return impl_->Comment; }

const ZipEntry* Archive::Find(std::string_view name) const {
    const auto it = impl_->ByName.find(name);
    return it == impl_->ByName.end() ? nullptr : &impl_->Entries[it->second];
}

Result<Archive> Archive::Open(const std::string& path, const Limits& limits) {
    auto impl = std::make_unique<Impl>();
    impl->Path = path;
    impl->Bounds = limits;
    impl->Fd = FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!impl->Fd.valid()) return SystemError("open", path, errno);
    const int fd = impl->Fd.get();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return SystemError("stat", path, errno);
    if (!S_ISREG(st.st_mode)) return MakeError("not a regular file: " + path);

    // Encrypted Office documents are OLE2 compound files holding the
    // encrypted package.
    std::array<unsigned char, kCompoundFileMagic.size()> magic{};
    if (::pread(fd, magic.data(), magic.size(), 0) == static_cast<ssize_t>(magic.size()) && magic == kCompoundFileMagic)
        return MakeError(kEncrypted);

    auto raw = readDirectory(fd, path, limits.MaxEntries);
    if (!raw) return raw.error();
    for (const RawEntry& entry : *raw)
        if ((entry.Flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0) return MakeError(kEncrypted);
    for (const RawEntry& entry : *raw) {
        if (unsafeName(entry.Name)) return MakeError(std::string(kUnsafeName) + shownName(entry.Name));
        if (!impl->ByName.emplace(entry.Name, impl->ByName.size()).second)
            return MakeError(std::string(kUnsafeName) + shownName(entry.Name) + " (twice)");
    }

    // libzip reads through a descriptor of its own (it closes the one it is
    // given once it has opened the archive); checking local headers against
    // the central directory refuses archives whose two views differ.
    const int zipFd = ::dup(fd);
    if (zipFd < 0) return SystemError("open", path, errno);
    int code = 0;
    impl->Zip.reset(zip_fdopen(zipFd, ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!impl->Zip) {
        ::close(zipFd);
        if (code == ZIP_ER_READ || code == ZIP_ER_SEEK || code == ZIP_ER_OPEN || code == ZIP_ER_MEMORY)
            return MakeError(ErrorKind::Io, "read " + path + ": " + libzipReason(code));
        // libzip compares names as it decodes them from the DOS code page,
        // so two different byte strings can still name one entry.
        if (code == ZIP_ER_EXISTS) return MakeError(std::string(kUnsafeName) + "two entries have the same name");
        return damaged(libzipReason(code));
    }
    zip_t* zip = impl->Zip.get();
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 0 || static_cast<uint64_t>(count) != raw->size())
        return damaged("the central directory does not hold together");

    impl->Entries.reserve(raw->size());
    impl->Layout.reserve(raw->size());
    for (uint64_t i = 0; i < raw->size(); ++i) {
        const RawEntry& rawEntry = (*raw)[i];
        zip_stat_t zs;
        zip_stat_init(&zs);
        if (zip_stat_index(zip, i, ZIP_FL_ENC_RAW, &zs) != 0) return damaged(libzipReason(zip_get_error(zip)));
        if (zs.name == nullptr || rawEntry.Name != zs.name)
            return damaged("the central directory does not hold together");
        if ((zs.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && zs.encryption_method != ZIP_EM_NONE)
            return MakeError(kEncrypted);

        ZipEntry entry;
        entry.Index = i;
        entry.Name = rawEntry.Name;
        entry.Size = zs.size;
        entry.CompressedSize = zs.comp_size;
        entry.Method = static_cast<uint16_t>(zs.comp_method);
        entry.DosDate = rawEntry.DosDate;
        entry.DosTime = rawEntry.DosTime;
        const zip_int16_t local = zip_file_extra_fields_count(zip, i, ZIP_FL_LOCAL);
        const zip_int16_t central = zip_file_extra_fields_count(zip, i, ZIP_FL_CENTRAL);
        if (local < 0 || central < 0) return damaged(libzipReason(zip_get_error(zip)));
        entry.HasExtraFields = local + central > 0;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(zip, i, 0, &system, &attributes) != 0)
            return damaged(libzipReason(zip_get_error(zip)));
        entry.HasHostAttributes = system != ZIP_OPSYS_DOS || attributes != 0;
        zip_uint32_t commentSize = 0;
        const char* comment = zip_file_get_comment(zip, i, &commentSize, ZIP_FL_ENC_RAW);
        if (comment != nullptr) entry.Comment.assign(comment, commentSize);
        impl->Entries.push_back(std::move(entry));
        impl->Layout.push_back(EntryLayout{rawEntry.CentralExtraOffset, rawEntry.CentralExtraSize,
                                           rawEntry.LocalExtraOffset, rawEntry.LocalExtraSize});
    }

    uint64_t total = 0;
    for (const ZipEntry& entry : impl->Entries) {
        if (entry.Size > limits.MaxEntrySize)
            return tooLarge("entry " + shownName(entry.Name) + " holds " + std::to_string(entry.Size) +
                            " bytes, more than " + std::to_string(limits.MaxEntrySize));
        if (entry.Size > limits.RatioFloor && inflatesPast(entry.Size, entry.CompressedSize, limits.MaxRatio))
            return tooLarge("entry " + shownName(entry.Name) + " inflates more than " +
                            std::to_string(limits.MaxRatio) + " times");
        total += entry.Size;
        if (total > limits.MaxTotalSize)
            return tooLarge("the entries hold more than " + std::to_string(limits.MaxTotalSize) + " bytes in all");
    }

    int commentSize = 0;
    const char* comment = zip_get_archive_comment(zip, &commentSize, ZIP_FL_ENC_RAW);
    if (comment != nullptr && commentSize > 0) impl->Comment.assign(comment, static_cast<size_t>(commentSize));
    return Archive(std::move(impl));
}

Result<std::string> Archive::Read(std::string_view name) const {
    const ZipEntry* entry = Find(name);
    if (entry == nullptr) return MakeError("no entry " + shownName(name) + " in " + impl_->Path);
    return Read(*entry);
}

Result<std::string> Archive::Read(const ZipEntry& asked) const {
    if (asked.Index >= impl_->Entries.size() || impl_->Entries[asked.Index].Name != asked.Name)
        return MakeError("no entry " + shownName(asked.Name) + " in " + impl_->Path);
    // The archive's own record, never the caller's copy, bounds the read.
    const ZipEntry& entry = impl_->Entries[asked.Index];
    const uint64_t bound = std::min(entry.Size, impl_->Bounds.MaxEntrySize);
    const std::string shown = "entry " + shownName(entry.Name);

    std::lock_guard lock(impl_->Mu);
    ZipFileHandle file(zip_fopen_index(impl_->Zip.get(), entry.Index, 0));
    if (!file) return damaged(shown + ": " + libzipReason(zip_get_error(impl_->Zip.get())));
    std::string bytes;
    bytes.reserve(static_cast<size_t>(bound));
    std::string chunk(kReadChunk, '\0');
    while (true) {
        // One byte past the bound is asked for, to see an entry that goes on.
        const uint64_t wanted = std::min<uint64_t>(chunk.size(), bound + 1 - bytes.size());
        const zip_int64_t n = zip_fread(file.get(), chunk.data(), wanted);
        if (n < 0) {
            zip_error_t* error = zip_file_get_error(file.get());
            if (zip_error_code_zip(error) == ZIP_ER_CRC) return damaged(shown + " fails its CRC check");
            return damaged(shown + ": " + libzipReason(error));
        }
        if (n == 0) break;
        bytes.append(chunk.data(), static_cast<size_t>(n));
        if (bytes.size() > bound)
            return tooLarge(shown + " inflates past its stated size of " + std::to_string(entry.Size) + " bytes");
    }
    if (bytes.size() != entry.Size) return damaged(shown + " is shorter than its stated size");
    return bytes;
}

namespace {

// libzip adds and reads these itself (ZIP64 sizes, UTF-8 names and comments,
// AES encryption) and refuses to set them.
bool libzipOwnsField(uint16_t id) { return id == 0x0001 || id == 0x7075 || id == 0x6375 || id == 0x9901; }

// Copies the extra fields stored at `offset` in the source file onto the new
// entry, in their order, for the header `where` names.
Status copyExtraFields(int fd, const std::string& sourcePath, uint64_t offset, uint16_t size, zip_t* target,
                       zip_uint64_t index, zip_flags_t where) {
    if (size == 0) return {};
    auto extra = readAt(fd, offset, size, sourcePath);
    if (!extra) return extra.error();
    const unsigned char* p = bytesOf(*extra);
    size_t at = 0;
    while (at + 4 <= extra->size()) {
        const uint16_t id = le16(p + at);
        const uint16_t fieldSize = le16(p + at + 2);
        if (at + 4 + fieldSize > extra->size()) break;
        if (!libzipOwnsField(id) &&
            zip_file_extra_field_set(target, index, id, ZIP_EXTRA_FIELD_NEW, p + at + 4, fieldSize, where) != 0)
            return MakeError("extra field of entry " + std::to_string(index) + ": " +
                             libzipReason(zip_get_error(target)));
        at += 4 + fieldSize;
    }
    return {};
}

// Sets every entry's DOS date and time in the written file, in its local
// header and its central record. libzip keeps a date as a time_t made through
// the local time zone, which turns some dates into others (a time that a
// daylight saving change skips, a date with day zero); written here, the
// bytes are the ones asked for whatever the zone.
Status setDates(const std::string& path, const std::vector<std::pair<uint16_t, uint16_t>>& dates) {
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) return SystemError("open", path, errno);
    auto entries = readDirectory(fd.get(), path, dates.size());
    if (!entries) return entries.error();
    if (entries->size() != dates.size()) return MakeError("libzip wrote an unexpected number of entries: " + path);
    for (size_t i = 0; i < dates.size(); ++i) {
        std::array<unsigned char, 4> field{};
        putLe16(field.data(), dates[i].second);
        putLe16(field.data() + 2, dates[i].first);
        const RawEntry& entry = (*entries)[i];
        for (const uint64_t at : {entry.LocalOffset + 10, entry.CentralOffset + 12})
            if (::pwrite(fd.get(), field.data(), field.size(), static_cast<off_t>(at)) !=
                static_cast<ssize_t>(field.size()))
                return SystemError("write", path, errno);
    }
    if (fd.Close() != 0) return SystemError("close", path, errno);
    return {};
}

Status writeEntries(const Archive::Impl& source, zip_t* target,
                    const std::map<std::string_view, const EntryChange*>& changes, const WriteOptions& options,
                    std::vector<std::pair<uint16_t, uint16_t>>& dates) {
    zip_t* from = source.Zip.get();
    for (const ZipEntry& entry : source.Entries) {
        const auto it = changes.find(entry.Name);
        const EntryChange* change = it == changes.end() ? nullptr : it->second;
        if (change != nullptr && change->What == EntryChange::Kind::Remove) continue;
        const bool replaced = change != nullptr && change->What == EntryChange::Kind::Replace;
        const bool mimetype = entry.Name == kMimetypeName;
        const std::string shown = "entry " + shownName(entry.Name);
        auto fail = [&](const char* step) { return MakeError(shown + ": " + step + ": " + zip_strerror(target)); };

        ZipSourceHandle data(replaced ? zip_source_buffer(target, change->Content.data(), change->Content.size(), 0)
                                      : zip_source_zip(target, from, entry.Index, ZIP_FL_COMPRESSED, 0, -1));
        if (!data) return fail("read");
        const zip_int64_t index = zip_file_add(target, entry.Name.c_str(), data.get(), 0);
        if (index < 0) return fail("add");
        // The archive owns the source from here.
        (void)data.release();
        const auto at = static_cast<zip_uint64_t>(index);
        // A copy keeps its data as it is only when the method asked for is
        // its own: libzip's default deflates whatever is stored.
        const bool store = replaced ? mimetype : entry.Method == ZIP_CM_STORE;
        if ((replaced || store) &&
            zip_set_file_compression(target, at, store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, store ? 0 : kDeflateLevel) != 0)
            return fail("compression");

        const uint16_t date = options.ResetDates ? kEpochDate : entry.DosDate;
        const uint16_t time = options.ResetDates ? kEpochTime : entry.DosTime;
        if (zip_file_set_dostime(target, at, time, date, 0) != 0) return fail("date");
        dates.emplace_back(date, time);

        zip_uint8_t system = ZIP_OPSYS_DOS;
        zip_uint32_t attributes = 0;
        if (!options.DropExtraFields) {
            if (zip_file_get_external_attributes(from, entry.Index, 0, &system, &attributes) != 0)
                return fail("attributes");
            if (!mimetype) {
                const EntryLayout& layout = source.Layout[entry.Index];
                const int fd = source.Fd.get();
                if (Status st = copyExtraFields(fd, source.Path, layout.LocalExtraOffset, layout.LocalExtraSize, target,
                                                at, ZIP_FL_LOCAL);
                    !st)
                    return st;
                if (Status st = copyExtraFields(fd, source.Path, layout.CentralExtraOffset, layout.CentralExtraSize,
                                                target, at, ZIP_FL_CENTRAL);
                    !st)
                    return st;
            }
        }
        if (zip_file_set_external_attributes(target, at, 0, system, attributes) != 0) return fail("attributes");
        if (!options.DropComment && !entry.Comment.empty() &&
            zip_file_set_comment(target, at, entry.Comment.data(), static_cast<zip_uint16_t>(entry.Comment.size()),
                                 0) != 0)
            return fail("comment");
    }
    if (!options.DropComment && !source.Comment.empty() &&
        zip_set_archive_comment(target, source.Comment.data(), static_cast<zip_uint16_t>(source.Comment.size())) != 0)
        return MakeError(std::string("archive comment: ") + zip_strerror(target));
    return {};
}

}  // namespace

Status WritePackage(const Archive& source, const std::vector<std::pair<std::string, EntryChange>>& changes,
                    const WriteOptions& options, const std::string& path) {
    const Archive::Impl& impl = *source.impl_;
    std::map<std::string_view, const EntryChange*> byName;
    for (const auto& [name, change] : changes) {
        if (source.Find(name) == nullptr) return MakeError("no entry " + shownName(name) + " in " + impl.Path);
        if (!byName.emplace(name, &change).second) return MakeError("entry " + shownName(name) + " is changed twice");
    }
    const auto removed = std::count_if(changes.begin(), changes.end(),
                                       [](const auto& c) { return c.second.What == EntryChange::Kind::Remove; });
    if (static_cast<size_t>(removed) == impl.Entries.size()) return MakeError("a package needs at least one entry");

    auto failed = [&](const std::string& reason) { return MakeError("write " + path + ": " + reason); };
    std::vector<std::pair<uint16_t, uint16_t>> dates;
    {
        // zip_source_zip reads the source's handle when the new archive is
        // closed, and registers itself with it before that.
        std::lock_guard lock(impl.Mu);
        int code = 0;
        ZipHandle target(zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &code));
        if (!target) return failed(libzipReason(code));
        if (Status st = writeEntries(impl, target.get(), byName, options, dates); !st) return failed(st.message());
        // libzip writes a temporary beside `path` and renames it; on failure
        // it removes the temporary and the handle stays open to be discarded.
        if (zip_close(target.get()) != 0) return failed(zip_strerror(target.get()));
        (void)target.release();
    }
    if (Status st = setDates(path, dates); !st) {
        ::unlink(path.c_str());
        return failed(st.message());
    }
    return {};
}

}  // namespace nimbrel::package
