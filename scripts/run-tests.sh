#!/usr/bin/env bash
# Builds the door twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds, then a
# short run of each fuzz target.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-debian.sh" test
jobs=$(nproc)
# The end-to-end tests spend most of their time waiting for the door: on a
# small machine, more of them at once than there are processors.
test_jobs=$(( jobs < 4 ? 4 : jobs ))

# Line tables (-g1) are all a failing test's backtrace needs, and build in
# far less time than full debug information; the sanitizers run at -O1.
run_build() {
    local dir=$1 optimise=$2
    shift 2
    cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARQUELL_TESTS=ON \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimise -g1 -DNDEBUG" "$@" >/dev/null
    cmake --build "$dir" -j"$jobs"
    (cd "$dir" && ctest --output-on-failure -j"$test_jobs" --timeout 120)
}

echo "== plain build"
run_build "$top/build" -O2
echo "== sanitizer build"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_build "$top/build-sanitize" -O1 -DTARQUELL_SANITIZE=ON

echo "== fuzz smoke runs"
cmake -S "$top" -B "$top/build-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DTARQUELL_FUZZ=ON -DTARQUELL_TESTS=OFF >/dev/null
fuzzers=$(cd "$top/tests/fuzz" && ls *_fuzz.cpp | sed 's/\.cpp$//')
# shellcheck disable=SC2086
cmake --build "$top/build-fuzz" -j"$jobs" --target $fuzzers
# Each target for 5 s, as many at once as there are processors.
fuzz_one() {
    local fuzzer=$1 name corpus work
    name=$(basename "$fuzzer")
    corpus="$top/tests/fuzz/corpus/${name%_fuzz}"
    mkdir -p "$corpus"
    work=$(mktemp -d)
    if ! "$fuzzer" -max_total_time=5 -max_len=4096 "$work" "$corpus" >/dev/null 2>&1; then
        echo "fuzz target $name failed"
        "$fuzzer" -runs=0 "$corpus"
        rm -rf "$work"
        return 1
    fi
    rm -rf "$work"
    echo "$name: ok"
}
export -f fuzz_one
# Undefined behaviour a target reaches is a finding, as a crash is.
export top UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
printf '%s\n' "$top"/build-fuzz/tests/fuzz/*_fuzz | xargs -P "$jobs" -I{} bash -c 'fuzz_one "$1"' _ {}
echo "all tests passed"
