#!/bin/sh
# Renews docs/screenshots from a real X server: Xvfb with a small window manager (openbox),
# the windows on the xcb platform, pictures taken from the screen with their frames.
# Needs a configured build in ./build (the window tests) and, once:
#   apt-get install xvfb xauth openbox
# Not part of the tests: they run on Qt's offscreen platform.
set -eu
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
OUT=$(pwd)/docs/screenshots

for tool in Xvfb xvfb-run openbox; do
    command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (apt-get install xvfb xauth openbox)" >&2; exit 1; }
done
cmake --build "$BUILD" -j4 --target test_gui_reinstaller test_gui_reindexer

mkdir -p "$OUT"
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" sh -c '
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
    export QT_QPA_PLATFORM=xcb UCTO_SCREENSHOTS_DIR="$1"
    status=0
    "$2/tests/gui/test_gui_reinstaller" screenshotsShowEveryColour autoStartRestoresWithTheLastLineInView \
        screenshotsOfTheDialogs || status=1
    "$2/tests/gui/test_gui_reindexer" screenshotsWindowsShowTheirColours \
        mainStartRunWithErrorsRestoredAfterAutoStartShowsItsLastLine || status=1
    kill $wm
    exit $status
' screenshots "$OUT" "$(pwd)/$BUILD"
ls -l "$OUT"
