#!/bin/sh
# Checks the Debian package of the build and runs what it installs: lintian, desktop entries
# (desktop-file-validate), AppStream metadata (appstreamcli validate), and the installed
# programs, unpacked into a temporary root, on a sample installation named by
# UCTO_INSTALLATION without a display. Also checks that cmake --install honours DESTDIR.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
./scripts/package.sh >/dev/null
DEB=$(ls "$BUILD_DIR"/ucto-maintenance_*.deb)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "package-check: $*" >&2; exit 1; }

# Lintian as root warns that it runs as root; that line is not a finding.
if ! found=$(lintian --no-cfg --fail-on error,warning "$DEB" 2>&1); then
    echo "$found" | grep -v 'running with root privileges' >&2
    fail "lintian reports errors or warnings"
fi

ROOT="$WORK/root"
dpkg -x "$DEB" "$ROOT"
appstreamcli validate --no-net "$ROOT"/usr/share/metainfo/*.metainfo.xml >/dev/null ||
    fail "appstreamcli validate: $(appstreamcli validate --no-net "$ROOT"/usr/share/metainfo/*.metainfo.xml)"
for page in reinstaller reindexer ucto-db; do
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$ROOT/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$out" ] || fail "man page $page: $out"
done

# The installed programs on a sample installation, without a display.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u UCTO_DRIVES sh -eu -c '
    ROOT=$1 WORK=$2
    export XDG_RUNTIME_DIR="$WORK/run" UCTO_DIALOGS=OK
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    "$ROOT/usr/bin/ucto-db" --version >/dev/null
    "$ROOT/usr/bin/ucto-db" sample "$WORK/office1" --orgs 1 --years 2016-2016 >/dev/null
    export UCTO_INSTALLATION="$WORK/office1/QUARN/MIRTEK"
    cd "$UCTO_INSTALLATION"
    "$ROOT/usr/bin/reinstaller" --help >/dev/null
    [ ! -e "$WORK/office1/UCTO/UCTO-D15" ] || { echo "reinstaller --help ran a migration"; exit 1; }
    "$ROOT/usr/bin/reinstaller" auto 2>"$WORK/reinstaller.err" || { cat "$WORK/reinstaller.err"; exit 1; }
    [ -d "$WORK/office1/UCTO/UCTO-D15/COMMON" ] || { echo "the reinstaller built no UCTO-D15"; exit 1; }
    "$ROOT/usr/bin/reindexer" complete 2>"$WORK/reindexer.err" || { cat "$WORK/reindexer.err"; exit 1; }
    [ -s reinstaller.log ] && [ -s reindexer.log ] || { echo "no logs in the installation"; exit 1; }
    "$ROOT/usr/bin/ucto-db" desktop-entry "$UCTO_INSTALLATION" --dir "$WORK/menu" >/dev/null
' smoke "$ROOT" "$WORK" || fail "smoke test of the installed programs failed"
for entry in "$WORK"/menu/*.desktop; do
    desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
done
[ "$(ls "$WORK"/menu/*.desktop | wc -l)" -eq 2 ] || fail "ucto-db desktop-entry wrote no two entries"

# An installation layout below DESTDIR: every file there, nothing in the prefix itself.
DESTDIR="$WORK/dest" cmake --install "$BUILD_DIR" --prefix "$WORK/prefix" >/dev/null
[ ! -e "$WORK/prefix" ] || fail "cmake --install wrote outside DESTDIR"
[ -x "$WORK/dest$WORK/prefix/QUARN/MIRTEK/reinstaller" ] || fail "cmake --install put no reinstaller below DESTDIR"
for entry in "$WORK/dest$WORK/prefix/share/applications"/*.desktop; do
    desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
done
echo "package-check: $(basename "$DEB"): lintian, desktop entries, AppStream, man pages and the installed programs pass"
