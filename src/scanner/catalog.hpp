#pragma once
// The one table of privacy categories and the one table of formats: what
// every other part (the classifier, the clean profiles, the command line, the
// page) knows of either is read from here. A new category is one row of
// Categories(), a new format one row of Formats().
#include <string>
#include <string_view>
#include <vector>

#include "model/records.hpp"

namespace nimbrel::scanner {

// What the privacy profile does with a category's entries.
enum class PrivacyClean {
    Removes,
    // Removes them unless the request preserves timestamps.
    RemovesUnlessPreserved,
    Keeps,
};

struct CategoryRow {
    model::Category Name;
    // As the window shows it.
    std::string Label;
    // Whether an entry of the category counts as sensitive.
    bool Sensitive = false;
    // Whether a custom clean offers it.
    bool Custom = false;
    PrivacyClean Privacy = PrivacyClean::Keeps;
    // Which tags fall in it, by lower-case tag name: a whole name of Keywords,
    // a name holding one of Substrings, or one beginning with one of Prefixes;
    // a name holding one of NotSubstrings is left to the next row.
    std::vector<std::string> Keywords = {};
    std::vector<std::string> Substrings = {};
    std::vector<std::string> Prefixes = {};
    std::vector<std::string> NotSubstrings = {};
    // ExifTool's arguments that remove its entries; an entry of a category
    // without them is not removable.
    std::vector<std::string> RemovalArgs = {};
};

// Every category in display order, which is also the order of a record's
// sensitive list, of a privacy clean's arguments, and the order in which the
// rows' tag rules are tried. The last, "other", takes every tag no rule takes.
const std::vector<CategoryRow>& Categories();

// How Nimbrel cleans a format.
enum class Cleaning {
    // Read only: ExifTool cannot write it.
    InspectOnly,
    ExifToolWrite,
    // ExifTool's write, then the file rewritten without the incremental
    // update that keeps the removed values (PDF).
    ExifToolWriteAndPdfRewrite,
    // An Office or OpenDocument package, read by ExifTool and by Nimbrel's
    // package reader, and written by Nimbrel alone.
    Package,
    // A video: ExifTool's write; when the request removes what its timed
    // metadata tracks hold (a GPS track, sensor samples), those tracks go by
    // a remux that copies every sound and picture packet as it is.
    Video,
};

struct FormatRow {
    std::string Name;
    // Lower case, with the dot.
    std::vector<std::string> Extensions;
    // ExifTool's File:FileType values of the format.
    std::vector<std::string> FileTypes;
    Cleaning Clean = Cleaning::InspectOnly;
};

const std::vector<FormatRow>& Formats();

// The row of the path's extension (any letter case), or none.
const FormatRow* FormatOf(std::string_view path);
bool IsSupported(std::string_view path);
bool IsWritable(std::string_view path);
// Whether the path is an Office or OpenDocument package.
bool IsPackage(std::string_view path);
// Whether the path is an MP4, QuickTime or 3GP video.
bool IsVideo(std::string_view path);
// Whether a clean of the path rewrites the file after ExifTool's write.
bool NeedsPdfRewrite(std::string_view path);

// The category of a tag of this name, by the rows' tag rules.
model::Category CategoryOfTag(std::string_view tag);

// The category's row's removal arguments; none for a name no row has.
const std::vector<std::string>& CategoryRemovalArgs(std::string_view category);

namespace detail {
// Whether ExifTool's File:FileType names a format Nimbrel inspects.
bool IsSupportedFileType(std::string_view fileType);
}  // namespace detail

}  // namespace nimbrel::scanner
