#!/usr/bin/env bash
# Builds the door and prints its figures: start-up, idle processor use,
# peak memory and output throughput, a hundred nodes waiting at once, and
# the viewers of the console socket.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-debian.sh" test
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARQUELL_BENCH=ON >/dev/null
cmake --build "$top/build" -j"$(nproc)" --target tarquell emit_throughput >/dev/null
/usr/bin/python3 "$top/bench/door_bench.py" "$top/build/tarquell"
"$top/build/bench/emit_throughput" 20000
/usr/bin/python3 "$top/bench/hot_keys_bench.py" "$top/build/tarquell" ${TARQUELL_BENCH_QUICK:+--quick}
/usr/bin/python3 "$top/bench/telnet_bench.py" "$top/build/tarquell" ${TARQUELL_BENCH_QUICK:+--quick}
/usr/bin/python3 "$top/bench/charset_probe_bench.py" "$top/build/tarquell" ${TARQUELL_BENCH_QUICK:+--quick}
/usr/bin/python3 "$top/bench/nodes.py" "$top/build/tarquell" 100 10
/usr/bin/python3 "$top/bench/viewers_bench.py" "$top/build/tarquell" ${TARQUELL_BENCH_QUICK:+--quick}
/usr/bin/python3 "$top/bench/viewer_flood_bench.py" "$top/build/tarquell" ${TARQUELL_BENCH_QUICK:+--quick}
