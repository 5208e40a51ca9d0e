#pragma once
// ExifTool edits a PDF by appending an incremental update, so every removed
// value stays in the file and can be restored. Rewriting the file keeps only
// the objects the current document reaches: the old revisions are gone.
#include <string>

#include "base/result.hpp"

namespace nimbrel::cleaner::detail {

// Rewrites the PDF at `path` into a fresh file with no incremental history and
// no unreferenced objects, then puts it in place of `path` (keeping its
// permission bits, and its inode when other hard links share it). On failure
// `path` is left as it was and no other file remains.
[[nodiscard]] Status RewritePdf(const std::string& path);

}  // namespace nimbrel::cleaner::detail
