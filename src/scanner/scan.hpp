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

Engine NewEngine(exiftool::Runner runner);

void populateEntry(model::FileEntry& entry, const exiftool::RawFile& raw);
std::string humanizeTag(std::string_view tag);
bool isLower(char32_t c);
bool isUpper(char32_t c);
// The message of a failed read; `output` is what the run printed on standard output.
std::string describeReadError(const exiftool::RunError& error, std::string_view output = {});

}  // namespace nimbrel::scanner
