#!/usr/bin/env bash
# Builds the Debian package from build/ with CPack, installs it with apt-get,
# then runs the installed nimbrel-cli on a copy of a fixture photo and checks
# that the cleaned copy lost its GPS. The package is removed again at the end,
# whether the checks passed or not. Run as root (or with sudo available).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

work=$(mktemp -d)
installed=no
finish() {
  local status=$?
  if [ "$installed" = yes ]; then
    $SUDO apt-get remove -y nimbrel || status=1
  fi
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT

fail() {
  echo "test-package: $*" >&2
  exit 1
}

./scripts/build.sh
# Whatever an earlier run left: a package of the same version would not be
# installed again, and an old .deb could be picked up instead of the new one.
if dpkg-query -W -f='${Status}' nimbrel 2>/dev/null | grep -q "ok installed"; then
  $SUDO apt-get remove -y nimbrel
fi
rm -f build/nimbrel_*.deb
(cd build && cpack -G DEB)
debs=(build/nimbrel_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single nimbrel_*.deb: ${debs[*]}"
deb=$source_dir/${debs[0]}

# ExifTool is a Perl program and ffmpeg a program run as a child: dpkg-shlibdeps
# sees neither, so they are named.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libimage-exiftool-perl libarchive-zip-perl ffmpeg 'libqpdf[0-9]+' 'libgtk-3-0' 'libwebkit2gtk-4\.1-0'; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "the package does not depend on $needed"
done

installed=yes
$SUDO apt-get install -y "$deb"

# The installed layout: the commands lead into the private folder, where
# ExifTool is the system's.
for program in nimbrel nimbrel-cli; do
  [ "$(readlink -f /usr/bin/$program)" = /usr/lib/nimbrel/$program ] || fail "/usr/bin/$program is not the program"
  [ -f /usr/share/man/man1/$program.1.gz ] || fail "no manual page for $program"
done
[ "$(readlink /usr/lib/nimbrel/exiftool/exiftool)" = /usr/bin/exiftool ] ||
  fail "ExifTool beside the programs is not /usr/bin/exiftool"
for file in /usr/share/applications/org.nimbrel.Nimbrel.desktop \
  /usr/share/metainfo/org.nimbrel.Nimbrel.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/org.nimbrel.Nimbrel.svg \
  /usr/share/bash-completion/completions/nimbrel-cli; do
  [ -f "$file" ] || fail "$file is not installed"
done

# Run as a user would: from another folder, with no trace of the build.
run() {
  (cd "$work" && env -i HOME="$work/home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@")
}
mkdir -p "$work/home" "$work/in"
version=$(dpkg-deb -f "$deb" Version)
run nimbrel-cli --version >"$work/version.txt" || fail "nimbrel-cli --version failed"
cat "$work/version.txt"
[ "$(head -n1 "$work/version.txt")" = "nimbrel-cli $version" ] || fail "nimbrel-cli does not say version $version"
[ "$(sed -n 2p "$work/version.txt")" = "ExifTool $(/usr/bin/exiftool -ver)" ] || fail "nimbrel-cli does not run ExifTool"

cp tests/fixtures/photo.jpg "$work/in/photo.jpg"
gps() { /usr/bin/exiftool -s -s -s -gps:all "$1"; }
[ -n "$(gps "$work/in/photo.jpg")" ] || fail "the fixture photo.jpg has no GPS to remove"
run nimbrel-cli clean --profile privacy --output out in/photo.jpg || fail "nimbrel-cli clean failed"
cleaned=$work/out/photo_clean.jpg
[ -f "$cleaned" ] || fail "no cleaned copy at $cleaned"
[ -z "$(gps "$cleaned")" ] || fail "the cleaned copy still has GPS: $(gps "$cleaned")"
cmp -s tests/fixtures/photo.jpg "$work/in/photo.jpg" || fail "the original was changed"
echo "test-package: $(basename "$deb") installs, runs and cleans"
