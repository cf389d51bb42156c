#!/bin/sh
# Installs the build and test dependencies from Debian's packages.
# Idempotent: packages already present are not fetched again; `apt-get update`
# runs only when something is missing.
set -eu

PACKAGES="build-essential cmake pkg-config git
qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev libxcb1-dev
libsqlite3-dev sqlite3 libicu-dev nlohmann-json3-dev clang-format
libssl-dev libarchive-dev libcli11-dev zstd
libgtest-dev libgmock-dev googletest libbenchmark-dev
fusefat dosfstools
fonts-liberation fonts-wine fonts-dejavu-core
xvfb xauth
dpkg-dev fakeroot lintian desktop-file-utils appstream man-db"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    echo "install-deps: installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
