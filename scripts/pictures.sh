#!/usr/bin/env bash
# Remakes the README's pictures with the snapshot tool: the viewer showing docs/sample.txt, and
# the font sheet.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native --target snapshot
(cd docs && ../build/native/tools/snapshot screenshot.png --arg sample.txt)
build/native/tools/snapshot docs/font-sheet.png --font-sheet
