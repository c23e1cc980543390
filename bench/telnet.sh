#!/usr/bin/env bash
# The telnet client against a flooding server on a loopback port (bench/telnet_flood.py).
#
# 1. SIZE megabytes (default 10) of text in 4 KB writes, with IAC IAC and negotiation mixed in, through
#    negotiation, conversion and the terminal box: `bench_telnet --receive-once` (its own timing runs
#    from Connect to the last line shown) beside `socat -u TCP:... /dev/null` reading the same stream,
#    interleaved, ROUNDS rounds (default 10), CPU from wait4 (not rounded), plus the in-process
#    benchmark's memory at each tenth of the stream (memory stays flat).
# 2. Hostile floods, FREEZE_MB megabytes each (default 100): backspaces without end and a line without
#    a line end; for each, the longest time the window did not answer.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
size=${1:-10}
rounds=${ROUNDS:-10}
freeze_mb=${FREEZE_MB:-100}
bench_build bench_telnet

work=$(mktemp -d)
peer=""
trap '[ -n "$peer" ] && kill "$peer" 2>/dev/null; rm -rf "$work"' EXIT
serve() { # MB MODE: starts the flood server, sets $port
    rm -f "$work/port"
    /usr/bin/python3 "$root/bench/telnet_flood.py" "$1" "$work/port" "$2" &
    peer=$!
    for _ in $(seq 600); do [ -s "$work/port" ] && break; sleep 0.05; done
    port=$(cat "$work/port")
}
stop() { kill "$peer"; wait "$peer" 2>/dev/null || true; peer=""; }

serve "$size" text
echo "== $size MB of text on 127.0.0.1:$port"
QUORVEX_BENCH_QUIET=1 "$root/bench/rounds.py" "$rounds" \
    "quorvex=$build/bench/bench_telnet --receive-once $port" \
    "socat=socat -u TCP:127.0.0.1:$port OPEN:/dev/null"
echo "-- memory through the stream (in-process benchmark):"
QUORVEX_BENCH_TELNET_PORT=$port "$build/bench/bench_telnet" --benchmark_counters_tabular=true 2>/dev/null |
    grep -E "BM_|rss|Bench" || true
stop

for mode in backspaces longline; do
    serve "$freeze_mb" "$mode"
    echo "== $freeze_mb MB of $mode:"
    "$build/bench/bench_telnet" --receive-once "$port" | sed 's/^/  /'
    stop
done
