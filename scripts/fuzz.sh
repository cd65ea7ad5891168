#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for SECONDS, starting from the
# seeds in tests/fuzz/corpus/; prints the executions each reached. A crash,
# a leak, undefined behaviour or a time-out is a finding: its input is kept under
# build-fuzz/findings/TARGET/ and the script ends with status 1.
#
#   scripts/fuzz.sh SECONDS [TARGET...]     (default: every *_fuzz target)
#   TARQUELL_FUZZ_JOBS=N runs N targets at once (default 1).
set -euo pipefail

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
    echo "usage: $0 SECONDS [TARGET...]" >&2
    exit 2
fi
seconds=$1
shift
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-fuzz
jobs=${TARQUELL_FUZZ_JOBS:-1}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

"$top/scripts/setup-debian.sh" test
if [ $# -gt 0 ]; then
    targets=("$@")
else
    mapfile -t targets < <(cd "$top/tests/fuzz" && ls ./*_fuzz.cpp | sed 's|^\./||; s/\.cpp$//')
fi
cmake -S "$top" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DTARQUELL_FUZZ=ON -DTARQUELL_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(( $(nproc) < 4 ? $(nproc) : 4 ))" --target "${targets[@]}" >/dev/null

# One target: runs it, prints "NAME: N executions in S s, ok" or the finding.
run_target() {
    local name=$1
    local corpus=$top/tests/fuzz/corpus/${name%_fuzz}
    local findings=$build/findings/$name
    local work output
    work=$(mktemp -d)
    output=$(mktemp)
    mkdir -p "$corpus" "$findings"
    local status=0
    "$build/tests/fuzz/$name" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$findings/" "$work" "$corpus" >"$output" 2>&1 || status=$?
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$output" | tail -1)
    if [ "$status" -eq 0 ]; then
        echo "$name: ${runs:-?} executions in $seconds s, no finding"
    else
        echo "$name: FINDING after ${runs:-?} executions (status $status); inputs in $findings/"
        grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$output" | head -5 || true
    fi
    rm -rf "$work" "$output"
    return "$status"
}

failed=0
running=0
for name in "${targets[@]}"; do
    run_target "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
exit "$failed"
