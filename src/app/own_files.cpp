#include "app/own_files.hpp"

#include <algorithm>

#include "base/paths.hpp"

namespace nimbrel::app {

namespace {

// "X.bak" or "X.bak(N)" gives X. N is written as the engine writes its
// counter: decimal, no leading zero, from 2 on.
std::optional<std::string_view> withoutBackupMark(std::string_view stem) {
    constexpr std::string_view kMark = ".bak";
    if (stem.ends_with(kMark)) return stem.substr(0, stem.size() - kMark.size());
    if (!stem.ends_with(')')) return std::nullopt;
    const auto open = stem.rfind(".bak(");
    if (open == std::string_view::npos) return std::nullopt;
    const std::string_view digits = stem.substr(open + 5, stem.size() - open - 6);
    if (digits.empty() || digits.front() == '0' || digits == "1") return std::nullopt;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    return stem.substr(0, open);
}

}  // namespace

std::optional<std::string> BackupOriginal(std::string_view name) {
    // The extension runs from the last "." (so ".profile" has an empty stem),
    // and the mark goes between the stem and the extension.
    const std::string ext = Extension(name);
    if (ext.empty()) return std::nullopt;
    if (const auto stem = withoutBackupMark(name.substr(0, name.size() - ext.size()))) return std::string(*stem) + ext;
    // A name without an extension gets the mark at its end; such a name has no dot.
    if (const auto bare = withoutBackupMark(name); bare && !bare->empty() && bare->find('.') == std::string_view::npos)
        return std::string(*bare);
    return std::nullopt;
}

bool IsTemporaryName(std::string_view name) {
    return name.ends_with(".nbwrite.tmp") || name.ends_with(".nbbackup.tmp") || name.starts_with(".nb");
}

}  // namespace nimbrel::app
