#pragma once
// The privacy report: the queue as one indented JSON document.
#include <ctime>
#include <string>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/result.hpp"
#include "model/records.hpp"

namespace nimbrel::report {

Status WritePrivacyReportJson(const std::vector<model::FileEntryPtr>& files, const ByteSink& out);
namespace detail {
// RFC 3339 in local time with whole seconds: Z for a zero offset, else +hh:mm.
std::string FormatGeneratedAt(std::time_t when);
// The whole document for `when`, with its trailing line feed.
std::string PrivacyReportText(const std::vector<model::FileEntryPtr>& files, std::time_t when);
}  // namespace detail

}  // namespace nimbrel::report
