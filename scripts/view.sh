#!/usr/bin/env bash
# Builds the Windows executable and shows FILE in it under Wine.
#
#   scripts/view.sh FILE
#
# With a DISPLAY the viewer runs there until it is closed, in the user's Wine prefix
# ($WINEPREFIX, or ~/.wine). Without one it runs in a private X server with the build's own
# prefix; the script saves a screenshot of the window, prints the PNG's path and ends everything
# it started.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 FILE" >&2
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
cmake --preset windows >/dev/null
cmake --build --preset windows --target marbelquintorvex >&2
build=$root/build/windows
exe=$build/marbelquintorvex.exe

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe="

if [ -n "${DISPLAY:-}" ]; then
    exec wine "$exe" "$(winepath -w "$file" 2>/dev/null)"
fi

output=$build/view/$(basename "$file").png
mkdir -p "$build/view"
exec /usr/bin/python3 "$root/tests/e2e/view_headless.py" "$exe" "$build/wineprefix" \
    "$build/view/session" "$output" "$file"
