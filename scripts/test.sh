#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the core and the
# window (CTest), the page (node), and the service again under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
ctest --test-dir build -j2 --output-on-failure
npm test

[ -f build-tsan/build.ninja ] || cmake -S . -B build-tsan -G Ninja -DNIMBREL_TSAN=ON \
  -DNIMBREL_BUILD_SHELL=OFF -DNIMBREL_BUILD_BENCH=OFF -DNIMBREL_TEST_AREAS="base;app"
cmake --build build-tsan --target nimbrel_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir build-tsan -j2 --output-on-failure -R '^(AppQueue|CleanJob|MethodTable|Export|Context)\.'
