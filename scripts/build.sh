#!/usr/bin/env bash
# Configures and builds the project into build/. NIMBREL_WERROR=ON (as CI sets
# it) makes warnings errors; it is passed on every run so that it also reaches
# a build folder configured before.
#
# Usage: scripts/build.sh             everything: the programs, the tests and
#                                     the benchmarks
#        scripts/build.sh --programs  the window and nimbrel-cli alone, which
#                                     need only what scripts/install-deps.sh
#                                     installs without --tests
set -euo pipefail
cd "$(dirname "$0")/.."

programs_only=no
case "${1:-}" in
  "") ;;
  --programs) programs_only=yes ;;
  *) echo "usage: $0 [--programs]" >&2; exit 2 ;;
esac

configure() {
  cmake -S . -B build -G Ninja ${NIMBREL_WERROR:+-DNIMBREL_WERROR=$NIMBREL_WERROR} "$@"
}

# The value of a cached option ("" when the folder is not configured).
cached() {
  sed -n "s/^$1:BOOL=//p" build/CMakeCache.txt 2>/dev/null
}

if [ "$programs_only" = yes ]; then
  # A new folder leaves out the tests, whose framework may not be installed;
  # one configured before keeps what it has, and only the programs are built.
  if [ ! -f build/build.ninja ]; then
    configure -DNIMBREL_BUILD_TESTS=OFF -DNIMBREL_BUILD_BENCH=OFF
  elif [ -n "${NIMBREL_WERROR:-}" ]; then
    configure
  fi
  targets=(nimbrel-cli)
  [ "$(cached NIMBREL_BUILD_SHELL)" = OFF ] || targets+=(nimbrel)
  cmake --build build --target "${targets[@]}"
  exit 0
fi

# A folder configured by --programs gets its tests and benchmarks back.
if [ ! -f build/build.ninja ] || [ -n "${NIMBREL_WERROR:-}" ] ||
  [ "$(cached NIMBREL_BUILD_TESTS)" = OFF ] || [ "$(cached NIMBREL_BUILD_BENCH)" = OFF ]; then
  configure -DNIMBREL_BUILD_TESTS=ON -DNIMBREL_BUILD_BENCH=ON
fi
cmake --build build
