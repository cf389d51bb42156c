#!/bin/sh
# Renders the page of `ucto-db preview --html` in a real headless browser (Debian's chromium)
# and saves screenshots at a desktop's and a phone's width: the check that the page reads well,
# and the pictures in docs/screenshots (OUTPUT.png at 1280 px, OUTPUT-390.png at 390 px).
#   scripts/preview-screenshot.sh [BUILD_DIR] [OUTPUT.png]
# Needs chromium (apt-get install chromium); the build must contain ucto-db.
set -eu
cd "$(dirname "$0")/.."
TOP=$(pwd)
BUILD_DIR=${1:-build}
OUT=${2:-$TOP/docs/screenshots/preview.png}
UCTO_DB="$TOP/$BUILD_DIR/tools/ucto-db"
[ -x "$UCTO_DB" ] || { echo "preview-screenshot: $UCTO_DB is not built"; exit 1; }
command -v chromium >/dev/null || { echo "preview-screenshot: chromium is not installed"; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
ROOT="$WORK/root"
"$UCTO_DB" sample "$ROOT" --orgs 3 --years 2014-2017 --seed 7 >/dev/null
# A few things for the page to warn about: a year outside the run's years, a name outside the rules.
mkdir -p "$ROOT/UCTO/UCTO-D14/00305324/ROK-2009" "$ROOT/UCTO/UCTO-D14/Archiv 2012"
status=0
UCTO_CLOCK_YEAR=2017 "$UCTO_DB" preview "$ROOT/UCTO/UCTO-D14" --html "$WORK/preview.html" >/dev/null || status=$?
[ "$status" -le 2 ] && [ -s "$WORK/preview.html" ] || { echo "preview-screenshot: no page (exit $status)"; exit 1; }

# A fresh profile, nothing fetched, no background traffic: the page must stand on its own.
shoot() { # WIDTH HEIGHT FILE
    rm -f "$3"
    chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
        --disable-component-update --disable-sync --user-data-dir="$WORK/profile" --hide-scrollbars \
        --window-size="$1,$2" --screenshot="$3" "file://$WORK/preview.html" >/dev/null 2>&1
    [ -s "$3" ] || { echo "preview-screenshot: chromium made no screenshot"; exit 1; }
    echo "preview-screenshot: $3"
}
shoot 1280 1700 "$OUT"
shoot 390 2400 "${OUT%.png}-390.png"
