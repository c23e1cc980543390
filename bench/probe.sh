#!/usr/bin/env bash
# quorvex-probe watching 10,000 queued loopback devices (127.1.x.y) in the parallel schedule: the time
# to fetch /metrics (curl's time_total), plain and with "Accept-Encoding: gzip" as Prometheus asks,
# beside a plain static server (python3 http.server) handing out files of the same sizes, in
# alternating rounds, and the probe's resident memory. Loopback only.
#   bench/probe.sh [ROUNDS]       (default 15)
# QUORVEX_BENCH_PROBE_REF may name another quorvex-probe binary (an older build, say): it then watches
# a copy of the same inventory at the same time and is fetched in the same rounds.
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
probe= static= ref=
trap 'kill $probe $static $ref 2>/dev/null || true; rm -rf "$work"' EXIT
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
reference="${QUORVEX_BENCH_PROBE_REF:-}"
if [ -n "$reference" ]; then
  mkdir "$work/ref"
  cp "$work/quorvex.dat" "$work/ref/"
fi
"$build/src/probe/quorvex-probe" --data-folder "$work" --listen "127.0.0.1:$port" >"$work/probe.log" 2>&1 &
probe=$!
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/healthz" >/dev/null && break; sleep 0.1; done
if [ -n "$reference" ]; then
  rport=$(free_port)
  "$reference" --data-folder "$work/ref" --listen "127.0.0.1:$rport" >"$work/ref.log" 2>&1 &
  ref=$!
  for _ in $(seq 100); do curl -sf "http://127.0.0.1:$rport/healthz" >/dev/null && break; sleep 0.1; done
fi
# Let a few passes go by, so that every device has a result and counters.
sleep 12
mkdir "$work/static"
curl -sf "http://127.0.0.1:$port/metrics" >"$work/static/metrics"
curl -sf -H 'Accept-Encoding: gzip' "http://127.0.0.1:$port/metrics" >"$work/static/metrics.gz"
sport=$(free_port)
(cd "$work/static" && exec python3 -m http.server "$sport" --bind 127.0.0.1 >/dev/null 2>&1) &
static=$!
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$sport/metrics" >/dev/null && break; sleep 0.1; done

ours=() oursgz=() health=() plain=() plaingz=() refs=() refsgz=()
get() { curl -sf -o /dev/null -w '%{time_total}' "$@"; }
for _ in $(seq "$rounds"); do
  ours+=("$(get "http://127.0.0.1:$port/metrics")")
  oursgz+=("$(get -H 'Accept-Encoding: gzip' "http://127.0.0.1:$port/metrics")")
  health+=("$(get "http://127.0.0.1:$port/healthz")")
  if [ -n "$reference" ]; then
    refs+=("$(get "http://127.0.0.1:$rport/metrics")")
    refsgz+=("$(get -H 'Accept-Encoding: gzip' "http://127.0.0.1:$rport/metrics")")
  fi
  plain+=("$(get "http://127.0.0.1:$sport/metrics")")
  plaingz+=("$(get "http://127.0.0.1:$sport/metrics.gz")")
done
summary() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {printf "%.1f / %.1f / %.1f ms", v[1]*1000, v[int((NR+1)/2)]*1000, v[NR]*1000}'; }
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "/metrics body: $(wc -c <"$work/static/metrics") bytes, gzip $(wc -c <"$work/static/metrics.gz") bytes, $(grep -c '^quorvex_device_up' "$work/static/metrics") devices with a verdict"
echo "min / median / max of $rounds alternating rounds:"
echo "  GET /metrics, quorvex-probe, plain:                 $(summary "${ours[@]}")"
echo "  GET /metrics, quorvex-probe, Accept-Encoding: gzip: $(summary "${oursgz[@]}")"
echo "  GET /healthz, quorvex-probe (its event loop's delay): $(summary "${health[@]}")"
if [ -n "$reference" ]; then
  echo "  GET /metrics, reference probe, plain:               $(summary "${refs[@]}")"
  echo "  GET /metrics, reference probe, Accept-Encoding: gzip: $(summary "${refsgz[@]}")"
fi
echo "  GET same file, python3 http.server:                 $(summary "${plain[@]}")"
echo "  GET same gzip file, python3 http.server:            $(summary "${plaingz[@]}")"
echo "quorvex-probe pass: $(curl -sf "http://127.0.0.1:$port/metrics" | awk '/^quorvex_pass_duration_seconds/ {print $2}') s (interval 5 s)"
echo "quorvex-probe RSS: $(awk '/VmRSS/ {print $2, $3}' "/proc/$probe/status"), peak $(awk '/VmHWM/ {print $2, $3}' "/proc/$probe/status")"
if [ -n "$reference" ]; then
  echo "reference probe RSS: $(awk '/VmRSS/ {print $2, $3}' "/proc/$ref/status"), peak $(awk '/VmHWM/ {print $2, $3}' "/proc/$ref/status")"
fi
