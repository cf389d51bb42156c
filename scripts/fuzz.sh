#!/bin/sh
# Builds the libFuzzer programs (clang, ASan + UBSan, build directory build-fuzz) and runs each
# for a bounded time. Usage: scripts/fuzz.sh [seconds per target, default 60] [target ...]
# A crashing input is written into fuzz/corpus/<target>/; keep it there once the fault is
# mended: the test test_fuzz_corpus replays that folder in every normal build.
set -eu
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${1:-60}
[ $# -gt 0 ] && shift
TARGETS=${*:-"version_resource ini_reader sql_dialect log_loader table_file"}
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}

if ! command -v clang++ >/dev/null 2>&1 || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    apt-get install -y clang libclang-rt-14-dev
fi

# Warnings stay errors in the gcc builds; clang warns about other things.
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DUCTO_FUZZ=ON -DUCTO_WERROR=OFF -DUCTO_BUILD_TESTS=OFF -DUCTO_BUILD_BENCH=OFF >/dev/null
for t in $TARGETS; do
    cmake --build "$BUILD_DIR" -j "$(nproc)" --target "fuzz_$t"
done

status=0
ROOT=$(pwd)
for t in $TARGETS; do
    work=$(mktemp -d)
    corpus="$ROOT/fuzz/corpus/$t"
    mkdir -p "$corpus"
    echo "== fuzz_$t: $SECONDS_PER_TARGET s"
    # Seeds and the kept corpus start the run; new interesting inputs stay in the scratch folder.
    # Paths are absolute: the program works in a scratch directory of its own.
    if ! UCTO_FUZZ_SEEDS="$work" "$ROOT/$BUILD_DIR/fuzz/fuzz_$t" -max_total_time="$SECONDS_PER_TARGET" \
            -timeout=10 -rss_limit_mb=2048 -max_len=65536 -artifact_prefix="$corpus/" \
            -print_final_stats=1 "$work" "$corpus" 2>"$work.log"; then
        status=1
        echo "fuzz_$t found a fault:"
        grep -E 'ERROR|SUMMARY|property broken|Test unit written|terminate' "$work.log" | head -20
    fi
    grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$work.log" || true
    rm -rf "$work" "$work.log"
done
exit $status
