/*
 * Decides which addresses belong to the page and maps their paths to resources built into the
 * program, whose bytes and content types it also supplies. Paths are checked after decoding, so
 * escaped characters meet the same rules as plain ones. The bridge script lies outside the page's
 * prefix and is read through the same lookup.
 */
#include "shell/page_files.hpp"

#include <gio/gio.h>

#include <array>
#include <utility>

namespace nimbrel::shell {

namespace {

constexpr const char* kPagePrefix = "/nimbrel/page";
constexpr const char* kBridgeResource = "/nimbrel/shell/bridge.js";

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

// The character after the host must end it: a longer host name that merely begins with kHost, or a
// port after it, is refused.
bool IsPageUri(std::string_view uri) {
    const std::string root = std::string(kScheme) + "://" + kHost;
    if (uri.substr(0, root.size()) != root) return false;
    const std::string_view rest = uri.substr(root.size());
    return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

// "/a/b.css" becomes "/nimbrel/page/a/b.css"; nullopt means the path is refused, not that the
// resource is missing.
std::optional<std::string> PageResourcePath(std::string_view uriPath) {
    if (uriPath.empty() || uriPath == "/") return std::string(kPagePrefix) + "/index.html";
    if (uriPath[0] != '/') return std::nullopt;
    // An encoded "/" would let one segment pose as several.
    gchar* decoded = g_uri_unescape_segment(uriPath.data(), uriPath.data() + uriPath.size(), "/");
    if (!decoded) return std::nullopt;
    std::string path(decoded);
    g_free(decoded);
    if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return std::nullopt;
    size_t start = 1;
    // `<=` lets a trailing slash count as an empty last segment: for "/a/" of size 3, start
    // reaches 3 and the path is refused. After a last segment that passes, start is size + 1 and
    // the loop ends.
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = std::string_view(path).substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
        start = end + 1;
    }
    return kPagePrefix + path;
}

// Matches the ending case-sensitively, so "A.PNG" falls through to the generic type.
std::string ContentTypeFor(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes = {{
        {".html", "text/html"},
        {".css", "text/css"},
        // Module scripts run only when served as JavaScript.
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain"},
    }};
    for (const auto& [extension, type] : kTypes)
        if (endsWith(name, extension)) return std::string(type);
    return "application/octet-stream";
}

// Null when there is no such resource; the lookup's error is not reported.
BytesPtr LookupResource(const std::string& resourcePath) {
    return BytesPtr(g_resources_lookup_data(resourcePath.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
}

std::string BridgeScript() {
    const BytesPtr bytes = LookupResource(kBridgeResource);
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    // Built with the explicit size, as GBytes data need not end in a null byte.
    return std::string(data, size);
}

}  // namespace nimbrel::shell
