#!/bin/sh
# Runs the modem-line tests of a test binary with the stand-in library
# preloaded; they are skipped in an ordinary run. Builds nothing.
#
#   tests/preload/check_preload.sh path/to/libmodem_lines_preload.so path/to/tarquell_tests
set -eu
if [ $# -ne 2 ]; then
    echo "usage: $0 LIBRARY TEST_BINARY" >&2
    exit 2
fi
library=$(realpath "$1")
binary=$2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
echo 0 >"$folder/modem"

# A sanitized binary wants its runtime first in the library list; the stand-in
# only passes calls on, so that order does not matter here.
status=0
output=$(LD_PRELOAD="$library" TARQUELL_TEST_MODEM_FILE="$folder/modem" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    "$binary" --gtest_filter='LinuxSerialPreload.*' 2>&1) || status=$?
printf '%s\n' "$output"
if [ "$status" -ne 0 ]; then
    exit "$status"
fi
case $output in
*"[  SKIPPED ]"* | *"0 tests from 0 test suites ran"*)
    echo "$0: the modem-line tests did not run" >&2
    exit 1
    ;;
esac
