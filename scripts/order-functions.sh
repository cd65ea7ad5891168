#!/usr/bin/env bash
# Makes scripts/function-order.txt anew from a run of the door under
# callgrind, after changes to the code of its start-up or waiting path, and
# relinks the door with it. Uses (and builds) build/tarquell.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-debian.sh" test >/dev/null
[ -f "$top/build/CMakeCache.txt" ] || cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j"$(nproc)" --target tarquell >/dev/null
/usr/bin/python3 "$top/scripts/function_order.py" write "$top/build/tarquell" "$top/scripts/function-order.txt"
cmake --build "$top/build" -j"$(nproc)" --target tarquell >/dev/null
/usr/bin/python3 "$top/scripts/function_order.py" check "$top/build/tarquell" 1000000
