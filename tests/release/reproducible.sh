#!/usr/bin/env bash
# Builds the Windows executable twice from the same source, in two folders of different names
# and depths, and checks that the two files are the same byte for byte.
#
#   reproducible.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
for copy in "$work/one" "$work/second/copy"; do
    mkdir -p "$copy/source"
    # The files git tracks, as they are in the working tree; a folder without git: all of it.
    if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
        (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
            xargs -0 cp --parents -t "$copy/source")
    else
        (cd "$source_dir" && tar --exclude=./build -cf - .) | (cd "$copy/source" && tar -xf -)
    fi
    cmake -S "$copy/source" -B "$copy/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$copy/source/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$copy/build" --target marbelquintorvex >/dev/null
done
one=$work/one/build/marbelquintorvex.exe
two=$work/second/copy/build/marbelquintorvex.exe
if ! cmp "$one" "$two"; then
    echo "two builds of the same source differ" >&2
    exit 1
fi
echo "two builds in different folders are the same $(stat -c %s "$one") bytes"
rm -rf "$work"
