#!/usr/bin/env bash
# Builds everything and runs every test: the native unit tests, the same under the sanitizers,
# a short run of the fuzz targets (built with clang), the release checks, and the end-to-end
# tests of the Windows executable under Wine, of the native program and of the page in headless
# Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc)
for preset in native sanitize fuzz web windows; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
done
for preset in native sanitize fuzz windows; do
    echo "== tests: $preset"
    ctest --preset "$preset" -j "$jobs"
done
