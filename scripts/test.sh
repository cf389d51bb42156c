#!/bin/sh
# Installs the dependencies, builds everything and runs every test through CTest, then builds and
# checks the Debian package (scripts/package-check.sh); then builds
# and runs the tests once more with AddressSanitizer and UndefinedBehaviorSanitizer (build
# directory build-asan), where any report fails the run; last, the tests that cross threads
# under ThreadSanitizer (build directory build-tsan).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
# The Debian package of that build: lintian, desktop entries, AppStream metadata, man pages, and
# the installed programs on a sample installation (about a minute).
BUILD_DIR="$BUILD_DIR" ./scripts/package-check.sh

ASAN_DIR=${ASAN_BUILD_DIR:-build-asan}
cmake -S . -B "$ASAN_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUCTO_SANITIZE=ON -DUCTO_BUILD_BENCH=OFF
cmake --build "$ASAN_DIR" -j "$(nproc)"
# Reports end the process with an error status, so the test that ran it fails; the programs
# started by the end-to-end tests inherit the same options.
export ASAN_OPTIONS="abort_on_error=0:halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=0:exitcode=86"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=87"
ctest --test-dir "$ASAN_DIR" --output-on-failure -j "$(nproc)"

# ThreadSanitizer over the tests where threads meet: the reindexer's worker on its own thread
# (the engine's lock registry used off the GUI thread), its calls handed over to the windows while
# it waits, and the hand-over and worker dialogs of the GUI layer. Only the programs of those
# tests are built and only they run, so that the whole command stays short on a small machine.
# Qt itself is not instrumented: ignore_noninstrumented_modules leaves out what Qt's own threads
# do inside Qt (its thread pool, the QtTest watchdog), while every access of our code is still
# checked; no report is suppressed. Any report fails the run. Line tables (-g1) instead of full
# debug information: reports still name file and line, and the build costs about a third less.
TSAN_DIR=${TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$TSAN_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUCTO_TSAN=ON -DUCTO_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
cmake --build "$TSAN_DIR" -j "$(nproc)" --target test_reindexer_worker test_gui_layer test_gui_reindexer
export TSAN_OPTIONS="halt_on_error=1:exitcode=88:second_deadlock_stack=1:ignore_noninstrumented_modules=1"
ctest --test-dir "$TSAN_DIR" --output-on-failure -j "$(nproc)" \
    -R '^(ReindexRun\.StartedWorker|gui_layer\.(dialogOfAWorker|handOver)|gui_reindexer\.(processWindow|mainStart))'
