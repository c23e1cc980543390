#!/usr/bin/env bash
# Measures a scan of ports 1-65535 of a loopback with a handful of open ports: the port scanner window
# (from Start until the scan ends by itself after port 65535) beside `nmap -sT -p1-65535 -T5` on the
# same namespace in the same run, wall and processor time. Runs in a network namespace of its own
# (needs root); installs nmap for this comparison when it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
rounds=${ROUNDS:-3}

if ! command -v nmap >/dev/null; then
    apt-get install -y --no-install-recommends nmap >/dev/null
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BENCH=ON -DQUORVEX_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target bench_portscanner

ns="qvxscan$$"
trap 'kill "$listeners" 2>/dev/null || true; ip netns del "$ns" 2>/dev/null || true' EXIT
ip netns add "$ns"
ip -n "$ns" link set lo up
# Five open ports that accept and stay quiet.
ip netns exec "$ns" /usr/bin/python3 -c '
import socket, signal
held = []
for port in (22, 80, 443, 5432, 8080):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", port))
    s.listen(128)
    held.append(s)
signal.pause()
' &
listeners=$!
sleep 1

for round in $(seq "$rounds"); do
    echo "== round $round"
    QT_QPA_PLATFORM=offscreen ip netns exec "$ns" "$build/bench/bench_portscanner" \
        --benchmark_repetitions=1 2>/dev/null | grep BM_ || true
    ip netns exec "$ns" /usr/bin/time -f "nmap -sT -p1-65535 -T5 127.0.0.1: wall %e s, CPU %U+%S s" \
        nmap -sT -p1-65535 -T5 127.0.0.1 | grep -E "open|done" || true
done
