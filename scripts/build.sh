#!/usr/bin/env bash
# Configures (once) and builds the project into build/. NIMBREL_WERROR=ON (as
# CI sets it) makes warnings errors; it is passed on every run so that it also
# reaches a build folder configured before.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ] || [ -n "${NIMBREL_WERROR:-}" ]; then
  cmake -S . -B build -G Ninja ${NIMBREL_WERROR:+-DNIMBREL_WERROR=$NIMBREL_WERROR}
fi
cmake --build build
