#!/usr/bin/env bash
# Builds the viewer and shows FILE in it: the native program, with --windows the Windows
# executable under Wine, or with --web the page in headless Chromium.
#
#   scripts/view.sh [--windows | --web] FILE
#
# With a DISPLAY the viewer runs there until it is closed (the executable in the user's Wine
# prefix, $WINEPREFIX or ~/.wine). Without one it runs in a private X server; the script saves
# a screenshot of the window, prints the PNG's path and ends everything it started. The page
# always runs headless (chromium-headless-shell or chromium from PATH, or $VIEWER_CHROMIUM):
# FILE is chosen in its file input and, once the page is idle, the canvas is saved as a PNG,
# the same picture as the window's, and its path printed.
set -euo pipefail

windows=no
web=no
if [ "${1:-}" = "--windows" ]; then
    windows=yes
    shift
elif [ "${1:-}" = "--web" ]; then
    web=yes
    shift
fi
if [ $# -ne 1 ]; then
    echo "usage: $0 [--windows | --web] FILE" >&2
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

if [ "$web" = yes ]; then
    cmake --preset web >/dev/null
    cmake --build --preset web >&2
    output=$root/build/web/view/$(basename "$file").png
    mkdir -p "$(dirname "$output")"
    exec /usr/bin/python3 - "$root" "$root/build/web/marbelquintorvex.html" "$file" \
        "$output" <<'PYTHON'
import json
import os
import pathlib
import sys

root, page, path, output = sys.argv[1:]
sys.path.insert(0, os.path.join(root, 'tests', 'web'))
import devtools  # noqa: E402

name = os.path.basename(path)
with devtools.Browser() as browser:
    tab = browser.new_tab()
    browser.close_other_tabs({tab.target})
    tab.call('Page.enable')
    tab.call('Runtime.enable')
    tab.navigate(pathlib.Path(page).as_uri())
    tab.poll('document.body !== null && document.body.dataset.viewer === "ready"', 30,
             "the page's first picture")
    number = tab.send('DOM.setFileInputFiles', {'files': [path], 'nodeId': tab.node('#file')})
    # A file that the viewer refuses opens an alert, which holds the page until it is answered.
    try:
        dialog = tab.wait_event('Page.javascriptDialogOpening', timeout=1)
        print('view: the page says: ' + ' '.join(dialog['message'].split()), file=sys.stderr)
        tab.call('Page.handleJavaScriptDialog', {'accept': True})
    except devtools.ProtocolError:
        pass
    tab.answer(number, timeout=60, method='DOM.setFileInputFiles')
    taken = ('window.viewerPage.file !== null && window.viewerPage.file.name === %s && '
             'window.viewerPage.idle()' % json.dumps(name))
    tab.poll(taken, 120, f'the page idle with {name} taken')
    box = tab.evaluate('(() => { const r = document.getElementById("viewer")'
                       '.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()')
    with open(output, 'wb') as out:
        out.write(tab.screenshot(*box))
print(output)
PYTHON
fi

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
