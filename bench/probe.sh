#!/usr/bin/env bash
# quorvex-probe watching 10,000 queued loopback devices (127.1.x.y) in the parallel schedule: the time
# to fetch /metrics (curl's time_total) beside a plain static server (python3 http.server) handing out
# a file of the same size, in alternating rounds, and the probe's resident memory. Loopback only.
#   bench/probe.sh [ROUNDS]       (default 15)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-15}
# An existing Release build may be named in QUORVEX_BENCH_BUILD.
build="${QUORVEX_BENCH_BUILD:-$root/build/bench}"
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" >/dev/null
else
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BENCH=ON -DQUORVEX_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j2 --target quorvex-probe quorvex-db

work=$(mktemp -d)
trap 'kill "$probe" "$static" 2>/dev/null || true; rm -rf "$work"' EXIT
"$build/src/dbtool/quorvex-db" init "$work/quorvex.dat" >/dev/null
python3 - "$work/quorvex.dat" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("INSERT INTO DomainInfo (DomainName, Interval, PingTO) VALUES ('Bench', '5', '1.8')")
db.executemany(
    "INSERT INTO Domain1 (DeviceName, DeviceIP, PubID, InTestQue, Status) VALUES (?, ?, 1, 'Yes', 'Not Tested')",
    ((f"device-{i:05d}", f"127.1.{i // 250}.{i % 250 + 1}") for i in range(10000)))
db.commit()
PY
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
port=$(free_port)
"$build/src/probe/quorvex-probe" --data-folder "$work" --listen "127.0.0.1:$port" >"$work/probe.log" 2>&1 &
probe=$!
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/healthz" >/dev/null && break; sleep 0.1; done
# Let a few passes go by, so that every device has a result and counters.
sleep 12
mkdir "$work/static"
curl -sf "http://127.0.0.1:$port/metrics" >"$work/static/metrics"
sport=$(free_port)
(cd "$work/static" && exec python3 -m http.server "$sport" --bind 127.0.0.1 >/dev/null 2>&1) &
static=$!
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$sport/metrics" >/dev/null && break; sleep 0.1; done

ours=()
plain=()
for _ in $(seq "$rounds"); do
  ours+=("$(curl -sf -o /dev/null -w '%{time_total}' "http://127.0.0.1:$port/metrics")")
  plain+=("$(curl -sf -o /dev/null -w '%{time_total}' "http://127.0.0.1:$sport/metrics")")
done
summary() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {printf "%.1f / %.1f / %.1f ms", v[1]*1000, v[int((NR+1)/2)]*1000, v[NR]*1000}'; }
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "/metrics body: $(wc -c <"$work/static/metrics") bytes, $(grep -c '^quorvex_device_up' "$work/static/metrics") devices with a verdict"
echo "GET /metrics, quorvex-probe (min / median / max of $rounds): $(summary "${ours[@]}")"
echo "GET same file, python3 http.server, same rounds:  $(summary "${plain[@]}")"
echo "quorvex-probe RSS: $(awk '/VmRSS/ {print $2, $3}' "/proc/$probe/status"), peak $(awk '/VmHWM/ {print $2, $3}' "/proc/$probe/status")"
