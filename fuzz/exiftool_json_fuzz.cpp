// ExifTool's JSON output, as a broken or hostile ExifTool could print it,
// read into a file record and written out as the page receives it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "exiftool/parse.hpp"
#include "model/json_records.hpp"
#include "scanner/scan.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace nimbrel;
    const auto raw = exiftool::ParseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!raw) return 0;
    model::FileEntry entry{.Id = "f1", .Path = "/in/photo.jpg", .Name = "photo.jpg", .Ext = ".jpg"};
    scanner::detail::PopulateEntry(entry, *raw);
    if (entry.MetadataCount() != static_cast<int64_t>(raw->Tags.size())) std::abort();

    // Whatever the tags held, the record reaches the page as valid JSON.
    const std::string text = model::ToJson(entry);
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) std::abort();
    return 0;
}
