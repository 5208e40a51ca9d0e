#pragma once
// What an Office or OpenDocument package holds beyond ExifTool's reading of
// it: the package reader's findings, and the metadata of the pictures and
// documents embedded in it.
#include <string>

#include "base/context.hpp"
#include "exiftool/runner.hpp"
#include "model/records.hpp"

namespace nimbrel::scanner::detail {

// Adds the package's entries to `entry` (classified like every entry). A
// package that cannot be read whole is one Nimbrel will not clean: its
// reason goes in InspectOnlyReason, and it counts as sensitive.
void AddPackageEntries(const Context& ctx, const exiftool::Runner& runner, model::FileEntry& entry);

// The group of the entries read from the file `part` embedded in a package.
std::string EmbeddedGroup(const std::string& part, const std::string& group);

}  // namespace nimbrel::scanner::detail
