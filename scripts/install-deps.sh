#!/usr/bin/env bash
# Installs the Debian packages that building and running Nimbrel need; with
# --tests, also those that only the tests, the checks and the fixtures need,
# and the page's npm packages. Safe to run again: only missing packages are
# fetched. Run as root (or with sudo available).
#
# Usage: scripts/install-deps.sh [--tests]
set -euo pipefail
cd "$(dirname "$0")/.."

tests=no
case "${1:-}" in
  "") ;;
  --tests) tests=yes ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

# Building and running the two programs (scripts/run.sh).
run_packages=(
  cmake ninja-build g++ pkg-config
  nlohmann-json3-dev libcli11-dev
  libglib2.0-dev libglib2.0-dev-bin libgtk-3-dev libwebkit2gtk-4.1-dev
  # the metadata engine: ExifTool (Archive::Zip for the Office files) and libqpdf
  libimage-exiftool-perl libarchive-zip-perl libqpdf-dev
  ffmpeg  # removes a video's data tracks
  # Office and OpenDocument packages: the archive and the streaming XML editor
  libzip-dev libexpat1-dev
  tzdata  # the local times in the privacy report
  # pictographs the page shows (folder, copy sign)
  fonts-noto-color-emoji fonts-symbola
)

# Only for the tests, the checks and the fixtures (scripts/test.sh).
test_packages=(
  git  # the checks list the project's files with it
  libgtest-dev googletest
  # the Debian package (dpkg-shlibdeps) and the checks of what it installs
  dpkg-dev desktop-file-utils appstream groff-base
  # fixtures and test tools (ffmpeg above also makes the video fixtures, and
  # its ffprobe compares videos in the tests)
  imagemagick libheif-examples webp qpdf icc-profiles-free zip python3 openssl
  # an independent reader of cleaned documents, and the maker of the ODF fixtures
  libreoffice-core-nogui libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui
  clang  # the fuzz targets (libFuzzer)
  clang-format  # scripts/check-format.sh
  clang-tidy clang-tools python3-yaml  # scripts/check-tidy.sh, scripts/apply-naming.py
  xvfb xauth webkit2gtk-driver xdotool chromium
  dbus-daemon  # a private session bus for the one-instance test
)

packages=("${run_packages[@]}")
[ "$tests" = no ] || packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
# Node runs the page's tests only.
if [ "$tests" = yes ]; then
  command -v node >/dev/null 2>&1 || missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The page's test tooling (ESLint; playwright-core drives Debian's chromium, no browser download).
if [ "$tests" = yes ] && [ -f package.json ] && { [ ! -d node_modules ] || [ package-lock.json -nt node_modules ]; }; then
  npm ci --no-audit --no-fund
fi
