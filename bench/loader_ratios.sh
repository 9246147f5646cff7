#!/bin/sh
# Runs the loader benchmark and prints its table of ratios alone: for each kind and size, the
# load, its floor (a fresh block, the copy, the count of line feeds) and load / floor. The full
# Google Benchmark report goes to a log file. Without arguments it runs the 64 and 256 MiB
# cases, the figures to quote; any arguments go to the benchmark instead.
#   bench/loader_ratios.sh [BENCHMARK ARGUMENTS...]
# LOADER_BENCH names the program (default build/native/bench/loader_bench), LOG the log file
# (default: a temporary file, removed at the end).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
program=${LOADER_BENCH:-$root/build/native/bench/loader_bench}
if [ ! -x "$program" ]; then
    echo "no $program: build the native preset first" >&2
    exit 1
fi
if [ $# -eq 0 ]; then
    set -- '--benchmark_filter=/(64|256)MiB'
fi
log=${LOG:-}
if [ -z "$log" ]; then
    log=$(mktemp)
    trap 'rm -f "$log"' EXIT
fi
"$program" --benchmark_color=false "$@" >"$log" 2>&1 || {
    cat "$log" >&2
    exit 1
}
sed -n '/^kind /,$p' "$log"
