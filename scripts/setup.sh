#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, where they are missing.
set -euo pipefail

packages=(cmake ninja-build g++ clang googletest libgtest-dev libbenchmark-dev libpng-dev
          libclang-rt-14-dev mingw-w64 wine wine64 xvfb xdotool imagemagick x11-utils python3 python3-xlib
          python3-pefile libsdl2-dev libwayland-dev lintian dpkg-dev emscripten chromium-headless-shell
          python3-websocket x11-xserver-utils weston openbox)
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
