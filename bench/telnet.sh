#!/usr/bin/env bash
# Measures the telnet client against a flooding server on a loopback port: SIZE megabytes (default
# 1, 5 and 10) of text in 4 KB writes with IAC IAC and negotiation mixed in. For each size: the
# window's time to show it all, CPU time and peak memory, beside `socat -u TCP:... -` reading the
# same stream into /dev/null in the same run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 5 10)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BENCH=ON -DQUORVEX_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target bench_telnet

work=$(mktemp -d)
peer=""
trap '[ -n "$peer" ] && kill "$peer" 2>/dev/null; rm -rf "$work"' EXIT
for size in "${sizes[@]}"; do
    rm -f "$work/port"
    /usr/bin/python3 "$root/bench/telnet_flood.py" "$size" "$work/port" &
    peer=$!
    for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
    port=$(cat "$work/port")
    echo "== $size MB on 127.0.0.1:$port"
    echo "socat -u TCP:127.0.0.1:$port - >/dev/null:"
    /usr/bin/time -f "  %e s wall, %U+%S s CPU, max RSS %M KB" socat -u "TCP:127.0.0.1:$port" - >/dev/null
    QUORVEX_BENCH_TELNET_PORT=$port "$build/bench/bench_telnet" --benchmark_counters_tabular=true
    kill "$peer"
    wait "$peer" 2>/dev/null || true
    peer=""
done
