#!/usr/bin/env bash
# Installs what is missing (the test tools too), checks the C++ layout,
# builds (every header compiled on its own against its layer, so an include
# across the layer rule fails), checks the names and a few faults with
# clang-tidy, and runs every test: the core and the window (CTest), the Debian
# package (installed, run and removed), the page (lint, then node), the
# service and the command line again under ThreadSanitizer, the core and the
# command line under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# fuzz targets over their starting corpus when clang is there.
set -euo pipefail
cd "$(dirname "$0")/.."
# NIMBREL_WERROR=ON (CI) makes warnings errors in build, build-tsan and build-asan;
# the fuzz build (clang) keeps them warnings.
./scripts/install-deps.sh --tests
./scripts/check-format.sh
./scripts/build.sh
./scripts/check-tidy.sh
ctest --test-dir build -j2 --output-on-failure
./scripts/test-package.sh
npm test

# Configured every time: the areas may have grown since build-tsan was made.
cmake -S . -B build-tsan -G Ninja -DNIMBREL_TSAN=ON ${NIMBREL_WERROR:+-DNIMBREL_WERROR=$NIMBREL_WERROR} \
  -DNIMBREL_BUILD_SHELL=OFF -DNIMBREL_BUILD_BENCH=OFF -DNIMBREL_CORE_TEST_AREAS="base;app;exiftool;package;cleaner"
cmake --build build-tsan --target nimbrel_tests nimbrel_cli_tests
# The second-Ctrl+C test needs the program still busy when the harness answers
# the first: under ThreadSanitizer's timing it is often done by then. It runs
# in the other builds.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir build-tsan -j2 --output-on-failure \
  -R '^(AppQueue|AppAdd|Duplicates|CleanJob|CleanJobTyped|CleanCancel|CleanProgress|CleanDocuments|OrderedDelivery|MethodTable|Export|Context|Pool|cli)\.|^Runner\.(Cancelling|Deadline)|^CleanBatch\.Cancel|^ZipArchiveRead\.Threads' \
  -E '^cli\.Interrupt\.ASecondCtrlC'

if [ ! -f build-asan/build.ninja ] || [ -n "${NIMBREL_WERROR:-}" ]; then
  cmake -S . -B build-asan -G Ninja -DNIMBREL_ASAN=ON ${NIMBREL_WERROR:+-DNIMBREL_WERROR=$NIMBREL_WERROR} \
    -DNIMBREL_BUILD_SHELL=OFF -DNIMBREL_BUILD_BENCH=OFF
fi
cmake --build build-asan --target nimbrel_tests nimbrel_cli_tests
# Leaks are checked too; the one GLib-internal leak is suppressed in tests/lsan.supp
# (GLib has no frame pointers: only the slow unwinder sees its frames).
ASAN_OPTIONS="halt_on_error=1 detect_leaks=1 strict_string_checks=1 detect_stack_use_after_return=1 fast_unwind_on_malloc=0" \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
  ctest --test-dir build-asan -j2 --output-on-failure

if command -v clang++ >/dev/null 2>&1; then
  [ -f build-fuzz/build.ninja ] || cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DNIMBREL_FUZZ=ON -DNIMBREL_BUILD_TESTS=OFF -DNIMBREL_BUILD_SHELL=OFF -DNIMBREL_BUILD_BENCH=OFF
  cmake --build build-fuzz --target fuzz_exiftool_json fuzz_csv_report fuzz_settings fuzz_package_part
  ctest --test-dir build-fuzz --output-on-failure
fi
