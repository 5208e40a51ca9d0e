#pragma once
// The picture of a queued photo the page shows beside its metadata: decoded
// by gdk-pixbuf within limits, turned upright and made small.
#include <cstdint>
#include <string>

#include "base/result.hpp"
#include "shell/page_files.hpp"

namespace nimbrel::shell {

// A file larger than this is not decoded.
inline constexpr int64_t kThumbnailMaxFileBytes = int64_t{100} * 1024 * 1024;
// Nor a picture of more pixels than this (by its header, before decoding).
inline constexpr int64_t kThumbnailMaxPixels = 100'000'000;
// The longer side of the picture made, at most.
inline constexpr int kThumbnailMaxSide = 512;

// The photo at `path` as a PNG no larger than kThumbnailMaxSide on its longer
// side, turned as its orientation tag says; smaller photos keep their size.
// Fails for what is not a photo gdk-pixbuf reads (a video, a PDF, a
// document, a damaged file) and past either limit. Slow: never on the
// window's thread.
[[nodiscard]] Result<BytesPtr> DecodeThumbnail(const std::string& path);

}  // namespace nimbrel::shell
