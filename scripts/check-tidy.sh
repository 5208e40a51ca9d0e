#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy: the naming rule and a few fault checks) over
# every source file under src/, one file per core, and the acronym rule
# (scripts/acronyms.py), which clang-tidy cannot see; fails on any finding.
# It reads the compile commands of a configured build folder (build/ unless
# one is named), so it runs after scripts/build.sh. Names are renamed to the
# rule by scripts/apply-naming.py.
#   scripts/check-tidy.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}

# The configuration was written for clang-tidy 14 (Debian 12's).
RUN_CLANG_TIDY=${RUN_CLANG_TIDY:-run-clang-tidy}
CLANG_TIDY=${CLANG_TIDY:-clang-tidy}
for tool in "$RUN_CLANG_TIDY" "$CLANG_TIDY"; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "check-tidy: $tool is missing (run scripts/install-deps.sh --tests)" >&2
    exit 1
  }
done
[ -f "$build/compile_commands.json" ] || {
  echo "check-tidy: $build/compile_commands.json is missing (configure and build first: scripts/build.sh)" >&2
  exit 1
}

# The build's commands, but for one thing: clang 14 cannot read libqpdf's
# headers as C++20 (libstdc++'s constexpr vector meets an incomplete type), so
# the files that include them are read as C++17. GCC builds them as C++20.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$build/compile_commands.json" "$work/compile_commands.json" <<'PY'
import json, re, sys
entries = json.load(open(sys.argv[1]))
for entry in entries:
    if entry["file"].endswith(".cpp") and re.search(r"#include <qpdf/", open(entry["file"]).read()):
        entry["command"] = entry["command"].replace("-std=c++20", "-std=c++17")
json.dump(entries, open(sys.argv[2], "w"), indent=1)
PY

# GCC builds the project and holds its warnings; clang only parses here, so
# its own warnings are neither shown nor made errors by the build's -Werror.
# run-clang-tidy colours its output whatever it writes to.
status=0
"$RUN_CLANG_TIDY" -quiet -p "$work" -clang-tidy-binary "$(command -v "$CLANG_TIDY")" \
  -j "$(nproc)" -extra-arg=-Wno-error "^$root/src/.*\.cpp$" 2>&1 | sed 's/\x1b\[[0-9;]*m//g' >"$work/log" ||
  status=$?

acronyms=0
python3 scripts/acronyms.py || acronyms=1

# A finding in a header is reported by every file that includes it: each is
# listed once, by its path under src/ (the compiler reaches headers through
# the layers' include folders in the build tree).
mapfile -t findings < <(grep -E '^[^ ]+:[0-9]+:[0-9]+: (error|warning): ' "$work/log" |
  sed -E -e "s|^$root/||" -e 's|^([^:]*/)?layers/[a-z_]+/|src/|' | sort -u)
if [ "$status" -ne 0 ] || [ ${#findings[@]} -gt 0 ]; then
  if [ ${#findings[@]} -eq 0 ]; then
    echo "check-tidy: $RUN_CLANG_TIDY failed:" >&2
    cat "$work/log" >&2
  else
    echo "check-tidy: ${#findings[@]} findings (rules in .clang-tidy, names in CONTRIBUTING.md):" >&2
    printf '  %s\n' "${findings[@]}" >&2
  fi
  exit 1
fi
[ "$acronyms" -eq 0 ] || exit 1
files=$(grep -c '"file": "'"$root"'/src/.*\.cpp"' "$build/compile_commands.json" || true)
echo "check-tidy: $files source files under src/ pass clang-tidy"
