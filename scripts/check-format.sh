#!/usr/bin/env bash
# Fails when a tracked C++ file is not laid out as .clang-format says, and
# names the files and the command that lays them out.
set -euo pipefail
cd "$(dirname "$0")/.."

# The files were laid out by clang-format 14 (Debian 12's); other versions may differ.
CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
command -v "$CLANG_FORMAT" >/dev/null 2>&1 || {
  echo "check-format: $CLANG_FORMAT is missing (run scripts/install-deps.sh --tests)" >&2
  exit 1
}

mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' \
  'bench/*.cpp' 'bench/*.hpp' 'fuzz/*.cpp' 'fuzz/*.hpp')

# One run over every file; each complaint starts with the file's name.
status=0
complaints=$("$CLANG_FORMAT" --dry-run --Werror "${files[@]}" 2>&1 >/dev/null) || status=$?
mapfile -t unformatted < <(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' <<<"$complaints" | sort -u)
if [ "$status" -ne 0 ] && [ ${#unformatted[@]} -eq 0 ]; then
  echo "check-format: $CLANG_FORMAT failed:" >&2
  echo "$complaints" >&2
  exit 1
fi

if [ ${#unformatted[@]} -gt 0 ]; then
  echo "These files are not laid out as .clang-format says:" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  echo "Lay them out with:" >&2
  echo "  $CLANG_FORMAT -i ${unformatted[*]}" >&2
  exit 1
fi
echo "check-format: ${#files[@]} C++ files laid out as .clang-format says"
