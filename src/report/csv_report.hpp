#pragma once
// The metadata report: one CSV row per tag, or one per file without tags.
#include <string>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/result.hpp"
#include "model/records.hpp"

namespace nimbrel::report {

// Writes through a 4096-byte buffer; the report is never assembled whole.
Status WriteMetadataCsv(const std::vector<model::FileEntryPtr>& files, const ByteSink& out);

}  // namespace nimbrel::report
