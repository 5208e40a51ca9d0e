/*
 * Judges single settings values and answers with a Status: empty when the value is accepted,
 * otherwise an error whose message gives the reason. CheckSuffix runs its tests in order and stops
 * at the first failure, so a suffix with several faults reports one.
 */
#include "settings/check.hpp"

#include "base/utf8.hpp"
#include "model/records.hpp"

namespace nimbrel::settings {

namespace {

// C0, DEL, and C1 as UTF-8 (U+0080 to U+009F): what a terminal may obey.
bool holdsControl(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // Where plain char is signed, a byte such as 0xC3 would be negative, pass for less than
        // 0x20 and get accented letters refused.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f) return true;
        if (byte == 0xc2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) return true;
        }
    }
    return false;
}

bool holdsHiddenFormat(std::string_view text) {
    // Decode moves pos past the character it reads, so the loop has no step of its own.
    for (size_t pos = 0; pos < text.size();)
        if (utf8::IsHiddenFormat(utf8::Decode(text, pos))) return true;
    return false;
}

}  // namespace

Status CheckSuffix(std::string_view suffix) {
    if (suffix.find('/') != std::string_view::npos) return MakeError("a suffix cannot hold \"/\"");
    if (suffix.find('\\') != std::string_view::npos) return MakeError("a suffix cannot hold \"\\\"");
    if (suffix == "..") return MakeError("a suffix cannot be \"..\"");
    if (holdsControl(suffix)) return MakeError("a suffix cannot hold control characters");
    if (holdsHiddenFormat(suffix)) return MakeError("a suffix cannot hold invisible or direction-changing characters");
    return {};
}

Status detail::CheckProfile(std::string_view profile) {
    if (profile == model::profile_name::kPrivacy || profile == model::profile_name::kAll ||
        profile == model::profile_name::kCustom)
        return {};
    return MakeError("the profile must be privacy, all or custom");
}

Status detail::CheckFolder(std::string_view folder) {
    // The empty test comes first because front() on an empty view is undefined.
    if (folder.empty() || folder.front() == '/') return {};
    return MakeError("the folder must be an absolute path");
}

}  // namespace nimbrel::settings
