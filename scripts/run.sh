#!/usr/bin/env bash
# Installs what building and running need (none of the test tools), builds
# the two programs, and starts Nimbrel. Without a display it shows the
# command-line front end at work on a sample file instead.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh --programs
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build/nimbrel ]; then
  exec build/nimbrel "$@"
fi
echo "No display: inspecting a sample file instead." >&2
exec build/nimbrel-cli inspect --verbose tests/fixtures/photo.jpg
