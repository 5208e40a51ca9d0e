#pragma once
// The records shared by the back end, the page, the settings file and the reports.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nimbrel::model {

// Text enumerations: values travel as text, so any other text is representable.
using FileStatus = std::string;
using Category = std::string;
using Profile = std::string;

namespace file_status {
inline const FileStatus kClean = "clean";
inline const FileStatus kMetadataFound = "metadata_found";
inline const FileStatus kSensitiveMetadataFound = "sensitive_metadata_found";
inline const FileStatus kUnsupported = "unsupported";
inline const FileStatus kError = "error";
}  // namespace file_status

namespace category_name {
inline const Category kGps = "gps";
inline const Category kAuthor = "author";
inline const Category kCamera = "camera";
inline const Category kSoftware = "software";
inline const Category kCompany = "company";
inline const Category kComments = "comments";
inline const Category kTimestamps = "timestamps";
inline const Category kOther = "other";
// Every category, its order and what it means: scanner::Categories().
}  // namespace category_name

namespace profile_name {
inline const Profile kPrivacy = "privacy";
inline const Profile kAll = "all";
inline const Profile kCustom = "custom";
}  // namespace profile_name

struct MetadataEntry {
    std::string Group;
    std::string Tag;
    std::string Label;
    std::string Value;
    model::Category Category;
    bool Sensitive = false;
    bool Removable = false;

    bool operator==(const MetadataEntry&) const = default;
};

namespace detail {

// A stored record's JSON text, written the first time a list holding the
// record is sent and kept with it: the page asks for the whole queue, which
// for thousands of rows is over a hundred megabytes of text. A copy of a
// record starts without it, since copies are made to be changed.
class RecordText {
public:
    RecordText() = default;
    RecordText(const RecordText&) noexcept {}
    RecordText& operator=(const RecordText&) noexcept {
        std::lock_guard lock(mu_);
        text_.clear();
        return *this;
    }
    bool operator==(const RecordText&) const { return true; }

    // The text, written by `write` when there is none yet. `write` runs with
    // no lock held; two threads that both find none write the same text, and
    // the first one kept is never changed.
    const std::string& Get(const std::function<std::string()>& write) const {
        {
            std::lock_guard lock(mu_);
            if (!text_.empty()) return text_;
        }
        std::string text = write();
        std::lock_guard lock(mu_);
        if (text_.empty()) text_ = std::move(text);
        return text_;
    }

private:
    mutable std::mutex mu_;
    mutable std::string text_;
};

}  // namespace detail

struct FileEntry {
    std::string Id;
    std::string Path;
    std::string Name;
    std::string Ext;
    int64_t Size = 0;
    FileStatus Status;
    std::string Error;
    // Set when ExifTool read the file only in part (cut off, a broken index, a
    // locked PDF): the part it could not read may hold anything, so the file
    // counts as sensitive. The message shown, "ExifTool could not read all of
    // this file: " and ExifTool's warning.
    std::string ReadWarning;
    bool Writable = false;
    // Why a file that could be written must not be cleaned (Writable is then
    // false); empty for the rest.
    std::string InspectOnlyReason;
    std::optional<std::vector<MetadataEntry>> Metadata;
    std::optional<std::vector<Category>> Sensitive;
    std::string CleanedPath;
    std::string CleanError;
    // Set when the file's last clean was cancelled (CleanError then reads "cancelled").
    bool CleanCancelled = false;
    // Set on a record made by a clean: what the file it was cleaned from held
    // (its entry count, and its entries whose group and tag the cleaned file
    // no longer has), so that the page can say what the clean took away.
    std::optional<int64_t> MetadataBefore;
    std::optional<std::vector<MetadataEntry>> Removed;
    // Only for records shared as FileEntryPtr, which nobody changes.
    detail::RecordText Text;

    int64_t MetadataCount() const { return Metadata ? static_cast<int64_t>(Metadata->size()) : 0; }
    // Whether ExifTool left part of the file unread: what it shows is then not
    // all the file holds, and a clean checked by such a read proves nothing.
    bool ReadOnlyInPart() const { return !ReadWarning.empty(); }
    bool operator==(const FileEntry&) const = default;
};

// Stored records are never changed: updates store a new record, so sharing is safe.
using FileEntryPtr = std::shared_ptr<const FileEntry>;

struct CleanRequest {
    std::optional<std::vector<std::string>> FileIds;
    model::Profile Profile;
    std::optional<std::vector<Category>> CustomCategories;
    std::string OutputFolder;
    std::string Suffix;
    bool ReplaceOriginal = false;
    bool PreserveTimestamps = false;
    bool KeepBackups = true;
};

struct CleanFileResult {
    std::string FileId;
    std::string Path;  // the file cleaned, as it was queued
    bool Success = false;
    std::string Error;
    // Set when the batch's cancel stopped the file before anything of its
    // clean was kept (Error then reads "cancelled").
    bool Cancelled = false;
    std::string OutputPath;
    std::string BackupPath;
    int64_t BeforeCount = 0;
    int64_t AfterCount = 0;
    std::optional<std::vector<MetadataEntry>> Remaining;
    FileEntryPtr Inspection;
};

struct Settings {
    Profile DefaultProfile;
    std::string OutputFolder;
    std::string Suffix;
    bool ReplaceOriginal = false;
    bool PreserveTimestamps = false;
    // Whether an in-place clean leaves its backups (the original metadata) beside the files.
    bool KeepBackups = true;
    std::string LastOutputFolder;

    bool operator==(const Settings&) const = default;
};

Settings DefaultSettings();

struct EngineStatus {
    bool Ready = false;
    std::string Path;
    std::string Version;
    std::string Error;
};

struct CleanProgress {
    int64_t Index = 0;
    int64_t Total = 0;
    CleanFileResult Result;
    // The file's row as the queue holds it after the result; null when the
    // file is no longer queued.
    FileEntryPtr File;
};

}  // namespace nimbrel::model
