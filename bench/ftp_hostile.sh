#!/usr/bin/env bash
# The FTP client window against misbehaving servers (bench/ftp_hostile.py) on a loopback port: a
# listing of 1,000,000 entries, a 100 MB listing on one line, a multi-line reply that never ends and
# a reply line that never ends. For each: the time until the login sequence has ended, the longest
# pause of the window's event loop, the entries listed and the peak memory, beside curl listing the
# same server in the same round. ROUNDS rounds (default 3), interleaved.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# An existing Release build may be named in QUORVEX_BENCH_BUILD; benchmarks are switched on in it.
build="${QUORVEX_BENCH_BUILD:-$root/build/bench}"
rounds="${ROUNDS:-3}"
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DQUORVEX_BENCH=ON >/dev/null
else
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BENCH=ON -DQUORVEX_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j2 --target bench_ftp_hostile

work=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
scenarios=("listing 1000000" "oneline 100" "multiline" "longline")
for round in $(seq "$rounds"); do
  for scenario in "${scenarios[@]}"; do
    rm -f "$work/port"
    # shellcheck disable=SC2086
    /usr/bin/python3 "$root/bench/ftp_hostile.py" $scenario "$work/port" &
    server=$!
    for _ in $(seq 600); do [ -s "$work/port" ] && break; sleep 0.05; done
    port=$(cat "$work/port")
    echo "== round $round: $scenario on 127.0.0.1:$port"
    echo "curl (listing the root, 120 s at most):"
    /usr/bin/time -f "  %e s wall, %U+%S s CPU, max RSS %M KB" \
      curl -s --max-time 120 -o /dev/null "ftp://127.0.0.1:$port/" || echo "  curl ended with $?"
    QUORVEX_BENCH_FTP_PORT=$port "$build/bench/bench_ftp_hostile" --benchmark_counters_tabular=true
    kill "$server"
    wait "$server" 2>/dev/null || true
    server=""
  done
done
