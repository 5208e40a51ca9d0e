// A settings file as anybody could have edited it: read, written back, and
// read again to the same settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/json_records.hpp"
#include "settings/store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace nimbrel;
    const auto loaded = settings::detail::Parse(std::string(reinterpret_cast<const char*>(data), size));
    const std::string saved = model::SettingsFileText(loaded.Settings);
    const auto again = settings::detail::Parse(saved);
    if (!again.Error.ok() || !(again.Settings == loaded.Settings)) std::abort();
    return 0;
}
