#!/bin/sh
# Installs the dependencies, builds, creates a sample installation in demo/ and runs the
# reinstaller on it in auto-start mode, then the reindexer (complete, then partial after a few
# tables have been marked as indexed under another collation). With a display the programs show
# their windows and wait for the dialogs to be confirmed; without one they run on the offscreen
# platform with the dialogs answered, and the protocols are printed.
set -eu
cd "$(dirname "$0")/.."
TOP=$(pwd)
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Only what the demo runs; the tests, benchmarks and fuzz programs are left to scripts/test.sh.
cmake --build "$BUILD_DIR" -j "$(nproc)" --target reinstaller reindexer ucto-db

UCTO_DB="$TOP/$BUILD_DIR/tools/ucto-db"
REIN="$TOP/$BUILD_DIR/reinstaller/reinstaller"
REIX="$TOP/$BUILD_DIR/reindexer/reindexer"
for f in "$UCTO_DB" "$REIN" "$REIX"; do
    if [ ! -x "$f" ]; then echo "demo: $f is not built yet"; exit 1; fi
done

ROOT="$TOP/demo/root"          # drive C: of the sample installation
rm -rf "$TOP/demo"
mkdir -p "$ROOT"
"$UCTO_DB" sample "$ROOT" --orgs 3 --seed 7
INST="$ROOT/QUARN/MIRTEK"
cp "$REIN" "$REIX" "$INST/"
# The programs find their installation by their own place: C: is the folder above QUARN.
unset UCTO_DRIVES || true

if [ -z "${DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
    export UCTO_DIALOGS=OK
    echo "demo: no display: the programs run offscreen, dialogs are answered and printed below."
fi

show_log() {
    echo "----- $1 -----"
    iconv -f CP1250 -t UTF-8 "$INST/$1" | tr -d '\r'
}

cd "$INST"
status=0
./reinstaller auto || status=$?
show_log reinstaller.log
echo "demo: reinstaller ended with exit status $status"

status=0
./reindexer auto || status=$?
show_log reindexer.log
echo "demo: reindexer ended with exit status $status"

# Mark three tables of the new data version as indexed under another collation: a partial
# reindex repairs exactly those.
DATA=$(sed -n 's/^PathDat=C:\\//p' "$INST/ucto.ini" | tr -d '\r' | tr '\\' '/')
NEW="$ROOT/$DATA/UCTO-D15"
for t in "$NEW/COMMON/cis_ban.adt" $(ls -d "$NEW"/*/cis_fir.adt | head -1) $(ls -d "$NEW"/*/ROK-*/den_uct.adt | head -1); do
    "$UCTO_DB" stamp "$t" --collation "another-collation-1"
done
status=0
./reindexer auto || status=$?
show_log reindexer.log
echo "demo: partial reindex after the marking ended with exit status $status"

echo
echo "demo: sample installation (drive C:): $ROOT"
echo "demo: old data: $ROOT/$DATA/UCTO-D14"
echo "demo: new data: $NEW"
echo "demo: logs: $INST/reinstaller.log, $INST/reindexer.log"
