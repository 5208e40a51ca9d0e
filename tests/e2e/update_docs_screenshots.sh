#!/bin/sh
# Copies the pictures of the real window taken by the end-to-end test
# (e2e.user_day) into docs/, where the README shows them.
#
#   tests/e2e/update_docs_screenshots.sh [--run] [BUILD_DIR]
#
# BUILD_DIR defaults to build. With --run the test is run first (it needs the
# program and the drag source built: ninja -C BUILD_DIR nimbrel nimbrel_drag_source).
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
run=no
if [ "${1:-}" = "--run" ]; then
  run=yes
  shift
fi
build=${1:-build}
case "$build" in
  /*) ;;
  *) build="$root/$build" ;;
esac

if [ "$run" = yes ]; then
  ctest --test-dir "$build" -R '^e2e\.user_day$' --output-on-failure
fi

pictures="$build/test-artifacts/e2e/user-day"
for name in window-inspect.png window-cleaned.png; do
  if [ ! -f "$pictures/$name" ]; then
    echo "no $pictures/$name: run the e2e tests first (ctest -L e2e), or pass --run" >&2
    exit 1
  fi
done
for name in window-inspect.png window-cleaned.png; do
  cp "$pictures/$name" "$root/docs/$name"
  echo "docs/$name"
done
