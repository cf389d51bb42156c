#!/bin/sh
# Installs the dependencies, builds everything and runs every test through CTest; then builds
# and runs the tests once more with AddressSanitizer and UndefinedBehaviorSanitizer (build
# directory build-asan), where any report fails the run.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"

ASAN_DIR=${ASAN_BUILD_DIR:-build-asan}
cmake -S . -B "$ASAN_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUCTO_SANITIZE=ON -DUCTO_BUILD_BENCH=OFF
cmake --build "$ASAN_DIR" -j "$(nproc)"
# Reports end the process with an error status, so the test that ran it fails; the programs
# started by the end-to-end tests inherit the same options.
export ASAN_OPTIONS="abort_on_error=0:halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=0:exitcode=86"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=87"
ctest --test-dir "$ASAN_DIR" --output-on-failure -j "$(nproc)"
