#pragma once
// Inspection: one path becomes one complete file record, whatever happens.
#include <string>
#include <string_view>

#include "base/context.hpp"
#include "exiftool/parse.hpp"
#include "exiftool/runner.hpp"
#include "model/records.hpp"

namespace nimbrel::scanner {

// Why a device, FIFO or folder is refused: ExifTool could read it forever.
inline constexpr const char* kNotRegularFile = "not a regular file";

struct Engine {
    exiftool::Runner Runner;

    model::FileEntry Scan(const Context& ctx, const std::string& id, const std::string& path) const;
};

namespace detail {
// Fills the entries, sensitive categories and status of a record from what ExifTool read.
void PopulateEntry(model::FileEntry& entry, const exiftool::RawFile& raw);
// The sensitive categories and the status of a record from its entries (and
// whether ExifTool read it whole).
void SummariseEntry(model::FileEntry& entry);
// "GPSLatitude" becomes "GPS Latitude": a space where a word starts.
std::string HumanizeTag(std::string_view tag);
}  // namespace detail

}  // namespace nimbrel::scanner
