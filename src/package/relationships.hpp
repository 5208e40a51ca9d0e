#pragma once
// OOXML relationships: which part points at which, so that a part removed
// takes every relationship to it, and every reference to those, with it.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "package/zip_archive.hpp"

namespace nimbrel::package::detail {

struct Relationship {
    std::string Id;
    std::string Type;
    // A part name for an internal target; the target as written for an external one.
    std::string Target;
    bool External = false;

    // Whether Type's last segment is `kind` ("comments", "printerSettings").
    bool IsOfType(std::string_view kind) const;
};

// Every ".rels" part, by the name of the part whose relationships it holds
// ("" for the package's own).
struct RelationshipMap {
    std::map<std::string, std::vector<Relationship>> BySource;
    std::map<std::string, std::string> RelsPartOf;
};

Result<RelationshipMap> ReadRelationships(const Archive& archive);

// The part a ".rels" part belongs to: "word/_rels/document.xml.rels" is
// "word/document.xml", "_rels/.rels" the package (""); nullopt-like false for
// a name that is no relationship part.
bool SourceOfRelsPart(std::string_view relsPart, std::string& source);

// `target` resolved against the folder of `source`, with "." and ".."
// segments and percent escapes resolved; "" when it leaves the package.
std::string ResolveTarget(std::string_view source, std::string_view target);

}  // namespace nimbrel::package::detail
