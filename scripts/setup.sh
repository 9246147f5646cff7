#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, where they are missing.
set -euo pipefail

packages=(cmake ninja-build g++ clang googletest libgtest-dev libbenchmark-dev libpng-dev
          libclang-rt-14-dev mingw-w64 wine wine64 xvfb xdotool imagemagick x11-utils python3 python3-xlib
          python3-pefile libsdl2-dev libwayland-dev lintian dpkg-dev emscripten chromium-headless-shell
          python3-websocket x11-xserver-utils weston openbox xclip firefox-esr
          wl-clipboard appstream ripgrep webkit2gtk-driver
          libatk1.0-dev libatk-bridge2.0-dev python3-pyatspi at-spi2-core dbus sway xwayland
          i3-wm wtype)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

# axe-core, which the page's accessibility test (tests/web/reader_cases.py) runs inside the page:
# installed once from npm into build/axe, where the test looks for it.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
axe="$root/build/axe"
if [ ! -f "$axe/node_modules/axe-core/axe.min.js" ]; then
    if command -v npm >/dev/null; then
        echo "installing axe-core@4 into $axe"
        mkdir -p "$axe"
        npm install --prefix "$axe" --no-audit --no-fund --loglevel=error axe-core@4
    else
        echo "npm is not on PATH: the page's accessibility test will not find axe-core" >&2
    fi
fi
