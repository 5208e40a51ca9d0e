#pragma once
// The page's files, compiled into the program, and the address they are
// served under.
#include <glib.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nimbrel::shell {

inline constexpr const char* kScheme = "app";
inline constexpr const char* kHost = "nimbrel";
// The page itself.
inline constexpr const char* kPageUri = "app://nimbrel/index.html";

// Whether `uri` is an address on the page's own scheme and host.
bool IsPageUri(std::string_view uri);

// The resource path of the embedded file that the (percent-encoded) path of
// an address names: "/" is the page itself; ".." and empty segments, encoded
// slashes and NUL characters name nothing.
std::optional<std::string> PageResourcePath(std::string_view uriPath);

// The content type a file is served with, by its extension.
std::string ContentTypeFor(std::string_view name);

struct BytesUnref {
    void operator()(GBytes* b) const { g_bytes_unref(b); }
};
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;

// The content of an embedded resource, or null when there is none.
BytesPtr LookupResource(const std::string& resourcePath);

// The script that gives the page its bridge, as text.
std::string BridgeScript();

}  // namespace nimbrel::shell
