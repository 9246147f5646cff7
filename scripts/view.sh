#!/usr/bin/env bash
# Builds the viewer and shows FILE in it: the native program, or with --windows the Windows
# executable under Wine.
#
#   scripts/view.sh [--windows] FILE
#
# With a DISPLAY the viewer runs there until it is closed (the executable in the user's Wine
# prefix, $WINEPREFIX or ~/.wine). Without one it runs in a private X server; the script saves
# a screenshot of the window, prints the PNG's path and ends everything it started.
set -euo pipefail

windows=no
if [ "${1:-}" = "--windows" ]; then
    windows=yes
    shift
fi
if [ $# -ne 1 ]; then
    echo "usage: $0 [--windows] FILE" >&2
    exit 2
fi
if [ ! -f "$1" ]; then
    echo "$0: no such file: $1" >&2
    exit 2
fi
file=$(realpath "$1")
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh >&2

if [ "$windows" = no ]; then
    cmake --preset native >/dev/null
    cmake --build --preset native --target marbelquintorvex >&2
    program=$root/build/native/marbelquintorvex
    if [ -n "${DISPLAY:-}" ]; then
        exec "$program" "$file"
    fi
    output=$root/build/native/view/$(basename "$file").png
    mkdir -p "$(dirname "$output")"
    exec /usr/bin/python3 "$root/scripts/view_headless.py" "$output" "$file" "$program" "$file"
fi

cmake --preset windows >/dev/null
cmake --build --preset windows --target marbelquintorvex >&2
build=$root/build/windows
exe=$build/marbelquintorvex.exe
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe="
if [ -n "${DISPLAY:-}" ]; then
    exec wine "$exe" "$(winepath -w "$file" 2>/dev/null)"
fi
# The build's own prefix, made once.
export WINEPREFIX=$build/view-prefix
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "making the Wine prefix $WINEPREFIX" >&2
    wineboot -i >/dev/null 2>&1
    wineserver -w
fi
output=$build/view/$(basename "$file").png
mkdir -p "$(dirname "$output")"
status=0
/usr/bin/python3 "$root/scripts/view_headless.py" "$output" "$file" \
    wine "$exe" "$(winepath -w "$file" 2>/dev/null)" || status=$?
wineserver -k 2>/dev/null || true
exit $status
