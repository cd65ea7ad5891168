#!/usr/bin/env bash
# Builds the door and runs it with the given command line (default: LOCAL),
# in the current folder, where it looks for its files and writes its log.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-debian.sh" run
# Only the door: the tests and their tools come with scripts/run-tests.sh.
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARQUELL_TESTS=OFF >/dev/null
cmake --build "$top/build" -j"$(nproc)" --target tarquell >/dev/null
if [ $# -eq 0 ]; then set -- LOCAL; fi
status=0
"$top/build/tarquell" "$@" || status=$?
echo "tarquell exit status: $status"
exit "$status"
