#!/usr/bin/env bash
# Runs every fuzz target (fuzz/targets.txt) for MINUTES minutes (default 10), all at the same
# time, each over a scratch copy of its kept corpus, then merges the inputs that reach something
# the kept corpus does not back into fuzz/corpus/<target>/, for a developer to commit. Prints per
# target: executions, edges reached (libFuzzer's "cov:") of those instrumented, and whether it
# ran clean. A target that finds a fault stops there; its input and log stay in the scratch
# folder, build/fuzz/long_run/<target>/.
#
#   scripts/fuzz.sh [MINUTES]
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-10}
if ! [[ $minutes =~ ^[0-9]+$ ]] || ((minutes == 0)); then
    echo "usage: scripts/fuzz.sh [MINUTES]" >&2
    exit 2
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

root=$PWD
work=$root/build/fuzz/long_run
rm -rf "$work"
mkdir -p "$work"

targets=()
declare -A max_len
while read -r name length; do
    [[ $name =~ ^[a-z_]+$ ]] || continue
    targets+=("$name")
    max_len[$name]=$length
done <fuzz/targets.txt

# One run: the target's exit status and how long it ran go into files beside its log, and its
# process id, so that an interrupted run ends exactly the targets it started.
run() {
    local name=$1 dir=$work/$1
    local started=$SECONDS status=0
    (cd "$dir" && exec "$root/build/fuzz/fuzz/$name" corpus -max_total_time=$((minutes * 60)) \
        -max_len="${max_len[$name]}" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$dir/") >"$dir/log" 2>&1 &
    echo $! >"$dir/pid"
    wait $! || status=$?
    echo "$status" >"$dir/status"
    echo $((SECONDS - started)) >"$dir/seconds"
}

stop() {
    for name in "${targets[@]}"; do
        if [[ -f $work/$name/pid ]]; then
            kill "$(cat "$work/$name/pid")" 2>/dev/null || true
        fi
    done
    exit 130
}
trap stop INT TERM

echo "== fuzzing ${targets[*]} for $minutes min each, at the same time"
pids=()
for name in "${targets[@]}"; do
    mkdir -p "$work/$name/corpus"
    cp -R "fuzz/corpus/$name/." "$work/$name/corpus/"
    run "$name" &
    pids+=($!)
done
for pid in "${pids[@]}"; do
    wait "$pid"
done
trap - INT TERM

# Counters are left out of the merge, so that only inputs that reach a new edge or comparison
# are kept, and the kept corpus stays small.
echo "== merging into fuzz/corpus/"
pids=()
for name in "${targets[@]}"; do
    before=$(find "fuzz/corpus/$name" -type f | wc -l)
    echo "$before" >"$work/$name/kept_before"
    "build/fuzz/fuzz/$name" -merge=1 -use_counters=0 -max_len="${max_len[$name]}" \
        -timeout=10 "fuzz/corpus/$name" "$work/$name/corpus" >"$work/$name/merge.log" 2>&1 &
    pids+=($!)
done
merge_failed=0
for pid in "${pids[@]}"; do
    wait "$pid" || merge_failed=1
done

echo
printf '%-12s %12s %8s %12s %9s %s\n' target executions edges instrumented merged result
clean_all=1
for name in "${targets[@]}"; do
    dir=$work/$name
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
    if [[ -z $executions ]]; then
        executions=$(grep -o '^#[0-9]*' "$dir/log" | tail -n 1 | tr -d '#')
    fi
    edges=$(grep -o 'cov: [0-9]*' "$dir/log" | tail -n 1 | cut -d' ' -f2)
    instrumented=$(sed -n 's/^INFO: Loaded 1 modules *(\([0-9]*\) inline 8-bit counters.*/\1/p' \
        "$dir/log" | head -n 1)
    merged=$(($(find "fuzz/corpus/$name" -type f | wc -l) - $(cat "$dir/kept_before")))
    status=$(cat "$dir/status")
    artifacts=$(find "$dir" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
        -o -name 'oom-*' \) | sort | tr '\n' ' ')
    if [[ $status == 0 && -z $artifacts ]]; then
        result="clean for $(cat "$dir/seconds") s"
    else
        clean_all=0
        result="FAULT after $(cat "$dir/seconds") s (exit $status): ${artifacts:-see $dir/log}"
    fi
    printf '%-12s %12s %8s %12s %9s %s\n' "$name" "${executions:-?}" "${edges:-?}" \
        "${instrumented:-?}" "$merged" "$result"
done
echo
echo "logs: $work/<target>/log; corpus: git status fuzz/corpus"
if ((merge_failed)); then
    echo "a merge failed: see $work/<target>/merge.log" >&2
fi
((clean_all && !merge_failed))
