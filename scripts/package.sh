#!/bin/sh
# Builds the Debian package ucto-maintenance_<version>_<arch>.deb in the build directory (the
# programs, ucto-db and the SQLite extension, stripped; man pages, completion, icon, AppStream
# metadata). Install it with: apt install ./build/ucto-maintenance_*.deb
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD_DIR" -j "$(nproc)" --target reinstaller reindexer ucto-db ucto_sqlite ucto_package_files
rm -f "$BUILD_DIR"/ucto-maintenance_*.deb
(cd "$BUILD_DIR" && cpack -G DEB >/dev/null 2>&1) || (cd "$BUILD_DIR" && cpack -G DEB)
ls "$BUILD_DIR"/ucto-maintenance_*.deb
