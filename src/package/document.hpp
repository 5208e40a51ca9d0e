#pragma once
// What an Office (OOXML) or OpenDocument package holds beyond the document
// properties ExifTool reads, and the package cleaned of it. One walk over the
// parts does both: the rule that finds a comment author is the rule that
// blanks it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "package/zip_archive.hpp"

namespace nimbrel::package {

// One thing the package holds, named so that the category table classifies
// it by what it reveals ("CommentAuthors", "ChangeDates", "Printers").
struct Finding {
    std::string Tag;
    std::string Label;
    std::string Value;
    // Whether a clean of its category takes it away; external links and data
    // connections are content the document may need, and are only reported.
    bool Removable = true;
};

struct Reading {
    std::vector<Finding> Findings;
    // Pictures and files embedded in the package (media and embeddings), in
    // entry order, for their own metadata to be read.
    std::vector<std::string> Embedded;
    // Earlier versions an OpenDocument package keeps whole (Versions/VersionN):
    // packages of their own, with their own authors and dates.
    std::vector<std::string> Versions;
};

// Reads the package; fails with the archive's refusals, kEncrypted for an
// encrypted OpenDocument package, and a part's XML errors (a document type
// declaration is one).
Result<Reading> ReadDocument(const Archive& archive);

struct CleanPlan {
    // Whether the clean takes away what a finding of this tag holds, or what a
    // document property of this ExifTool name holds ("Creator", "TotalEditTime").
    std::function<bool(std::string_view tag)> Removes;
    // An embedded entry's bytes cleaned: nullopt for a kind Nimbrel does not
    // clean, an error to fail the document.
    std::function<Result<std::optional<std::string>>(const std::string& name, const std::string& bytes)> CleanEmbedded;
    // An earlier version's package cleaned with the same plan.
    std::function<Result<std::string>(const std::string& name, const std::string& bytes)> CleanVersion;
};

// Writes the cleaned package at `path` (which must not exist). A file
// embedded as an object that CleanEmbedded cannot clean fails the document:
// "embedded file NAME could not be cleaned".
Status CleanDocument(const Archive& source, const CleanPlan& plan, const std::string& path);

// The text a reader sees, tracked changes accepted and comments left out, one
// line per paragraph, cell or text run: a clean must leave it as it was.
Result<std::string> VisibleText(const Archive& archive);

}  // namespace nimbrel::package
