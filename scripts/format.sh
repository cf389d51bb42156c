#!/bin/sh
# Lays out every C++ file by .clang-format (clang-format as Debian ships it).
#   scripts/format.sh           rewrites the files
#   scripts/format.sh --check   only reports files that differ (exit status 1)
set -eu
cd "$(dirname "$0")/.."
files=$(find bench common fuzz reindexer reinstaller tests tools -name '*.cpp' -o -name '*.h' | grep -v '^fuzz/corpus/' | sort)
if [ "${1:-}" = "--check" ]; then
    # shellcheck disable=SC2086
    clang-format --dry-run --Werror --style=file $files
else
    # shellcheck disable=SC2086
    clang-format -i --style=file $files
fi
