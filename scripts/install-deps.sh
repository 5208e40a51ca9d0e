#!/usr/bin/env bash
# Installs every Debian package (and the page's npm packages) that building,
# running and testing Nimbrel needs. Safe to run again: only missing packages
# are fetched. Run as root (or with sudo available).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  cmake ninja-build g++ pkg-config git
  libgtest-dev googletest nlohmann-json3-dev libcli11-dev
  libglib2.0-dev libglib2.0-dev-bin libgtk-3-dev libwebkit2gtk-4.1-dev
  # the Debian package (dpkg-shlibdeps) and the checks of what it installs
  dpkg-dev desktop-file-utils appstream groff-base
  # the metadata engine
  libimage-exiftool-perl libarchive-zip-perl libqpdf-dev
  ffmpeg  # removes a video's data tracks; also makes the video fixtures, and ffprobe compares videos in the tests
  # Office and OpenDocument packages: the archive and the streaming XML editor
  libzip-dev libexpat1-dev
  # fixtures and test tools
  imagemagick libheif-examples webp qpdf icc-profiles-free zip python3 tzdata openssl
  # an independent reader of cleaned documents, and the maker of the ODF fixtures
  libreoffice-core-nogui libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui
  clang  # the fuzz targets (libFuzzer)
  clang-format  # scripts/check-format.sh
  clang-tidy clang-tools python3-yaml  # scripts/check-tidy.sh, scripts/apply-naming.py
  xvfb xauth webkit2gtk-driver xdotool chromium
  dbus-daemon  # a private session bus for the one-instance test
  # pictographs the page shows (folder, copy sign)
  fonts-noto-color-emoji fonts-symbola
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
command -v node >/dev/null 2>&1 || missing+=(nodejs npm)

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The page's test tooling (ESLint; playwright-core drives Debian's chromium, no browser download).
if [ -f package.json ] && { [ ! -d node_modules ] || [ package-lock.json -nt node_modules ]; }; then
  npm ci --no-audit --no-fund
fi
