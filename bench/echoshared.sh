#!/usr/bin/env bash
# Many echo requests over the echo service's one shared socket, beside fping, in the same run.
# In a network namespace of its own (needs root): 1,000 addresses of 198.18.0.0/16, of which 900 answer
# (a second namespace owns them all) and every tenth never does (routed into a third namespace that
# drops every echo request: dropped, not refused). Each round, interleaved:
#   ours:  one pass of sendEchoShared over the 1,000, time-out 1.8 s, all at once and 64 at a time, on a
#          ping socket and on a raw socket, and passes that measure the longest event-loop pause
#          (bench_echoshared BM_SharedPass);
#   fping: fping -c1 -t1800 over the same addresses, with its default 10 ms between requests and with
#          -i 0, under /usr/bin/time.
#   discovery: the Discover Devices window sweeps 198.18.7.0/24 (200 answering, 54 silent: every fourth
#          from .3 to .215), without names or ports (bench_discover), beside fping -g -c1 -t1800 over the
#          same range, with its default pacing and with -i 0, and fping -g -a with all its defaults.
# Then the minimum, median and maximum of each figure over the rounds (ROUNDS, default 5), and once the
# resident memory over QUORVEX_BENCH_PROBES requests (default 200,000; BM_SharedMemory).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
rounds=${ROUNDS:-5}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BENCH=ON -DQUORVEX_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target bench_echoshared bench_discover

ns="qvxshare$$"
answering="qvxshare$$a"
silent="qvxshare$$s"
work=$(mktemp -d)
cleanup() {
  for n in "$ns" "$answering" "$silent"; do ip netns del "$n" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
for n in "$ns" "$answering" "$silent"; do ip netns add "$n"; done
ip -n "$ns" link set lo up
ip link add e0 netns "$ns" type veth peer name a0 netns "$answering"
ip link add e1 netns "$ns" type veth peer name s0 netns "$silent"
ip -n "$ns" addr add 192.0.2.2/30 dev e0
ip -n "$ns" addr add 192.0.2.6/30 dev e1
ip -n "$ns" link set e0 up
ip -n "$ns" link set e1 up
ip -n "$ns" route add 198.18.0.0/16 via 192.0.2.1
for n in "$answering" "$silent"; do
  ip -n "$n" link set lo up
  ip -n "$n" route add local 198.18.0.0/16 dev lo
done
ip -n "$answering" addr add 192.0.2.1/30 dev a0
ip -n "$answering" link set a0 up
ip -n "$silent" addr add 192.0.2.5/30 dev s0
ip -n "$silent" link set s0 up
ip netns exec "$silent" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
ip netns exec "$ns" sysctl -qw net.ipv4.ping_group_range="0 2147483647"

: >"$work/targets"
: >"$work/routes"
for i in $(seq 0 999); do
  address="198.18.$((i / 250)).$((i % 250 + 1))"
  echo "$address" >>"$work/targets"
  if ((i % 10 == 9)); then echo "route add $address/32 via 192.0.2.5" >>"$work/routes"; fi
done
for host in $(seq 3 4 215); do echo "route add 198.18.7.$host/32 via 192.0.2.5" >>"$work/routes"; done
ip -n "$ns" -batch "$work/routes"

in_ns() { ip netns exec "$ns" "$@"; }
export QUORVEX_BENCH_TARGETS="$work/targets" QUORVEX_BENCH_ANSWERING=198.18.0.1 QUORVEX_BENCH_RANGE=198.18.7.0/24

for r in $(seq 1 "$rounds"); do
  echo "round $r of $rounds" >&2
  in_ns "$build/bench/bench_echoshared" --benchmark_filter=BM_SharedPass --benchmark_format=json \
    >"$work/ours.$r.json"
  for mode in default i0; do
    extra=()
    [ "$mode" = i0 ] && extra=(-i 0)
    in_ns /usr/bin/time -f '%e %U %S %M' -o "$work/fping.$mode.$r" \
      fping -q -c1 -t1800 "${extra[@]}" -f "$work/targets" 2>"$work/fping.$mode.$r.out" || true
  done
  in_ns "$build/bench/bench_discover" --benchmark_format=json >"$work/discover.$r.json"
  for mode in default i0 plain; do
    case $mode in
      default) options=(-q -c1 -t1800) ;;
      i0) options=(-q -c1 -t1800 -i 0) ;;
      plain) options=(-a -q) ;;
    esac
    in_ns /usr/bin/time -f '%e %U %S %M' -o "$work/fpingg.$mode.$r" \
      fping "${options[@]}" -g 198.18.7.0/24 >"$work/fpingg.$mode.$r.out" 2>&1 || true
  done
done

/usr/bin/python3 - "$work" "$rounds" <<'PY'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
rows = {}
def add(name, key, value):
    rows.setdefault(name, {}).setdefault(key, []).append(value)
for r in range(1, rounds + 1):
    for b in json.load(open(f"{work}/ours.{r}.json"))["benchmarks"]:
        args = dict(part.split(":") for part in b["name"].split("/")[1:] if ":" in part)
        socket = {"0": "program's choice", "1": "ping socket", "2": "raw socket"}[args["socket"]]
        name = f'ours, {args["in_flight"]} in flight, {socket}'
        if "error_message" in b:
            print(name, "skipped:", b["error_message"]); continue
        if args["pauses"] == "1":
            add(name, "longest pause ms", b["longest_pause_ms"])
            continue
        add(name, "wall ms", b["wall_ms"])
        add(name, "cpu us/probe", b["cpu_us_per_probe"])
        add(name, "rss growth KiB", b["rss_growth_kb"])
        add(name, "answered/timed out", f'{int(b["answered"])}/{int(b["timed_out"])}')
    for mode, label in (("default", "fping -c1 -t1800"), ("i0", "fping -c1 -t1800 -i 0")):
        wall, user, system, rss = open(f"{work}/fping.{mode}.{r}").read().split()[-4:]
        add(label, "wall ms", float(wall) * 1000)
        add(label, "cpu us/probe", (float(user) + float(system)) * 1e6 / 1000)
        add(label, "max rss KiB", float(rss))
        out = open(f"{work}/fping.{mode}.{r}.out").read()
        alive = sum(1 for line in out.splitlines() if "/1/0%" in line)
        add(label, "answered/timed out", f"{alive}/{1000 - alive}")
    for b in json.load(open(f"{work}/discover.{r}.json"))["benchmarks"]:
        name = "discovery window, 198.18.7.0/24"
        if "error_message" in b:
            print(name, "skipped:", b["error_message"]); continue
        add(name, "wall ms", b["wall_ms"])
        add(name, "cpu us/address", b["cpu_us_per_address"])
        add(name, "found", str(int(b["found"])))
    for mode, label in (("default", "fping -g -c1 -t1800"), ("i0", "fping -g -c1 -t1800 -i 0"),
                        ("plain", "fping -g -a (its defaults)")):
        wall, user, system, rss = open(f"{work}/fpingg.{mode}.{r}").read().split()[-4:]
        add(label, "wall ms", float(wall) * 1000)
        add(label, "cpu us/address", (float(user) + float(system)) * 1e6 / 254)
        out = open(f"{work}/fpingg.{mode}.{r}.out").read().splitlines()
        found = sum(1 for line in out if "/1/0%" in line) if mode != "plain" else sum(
            1 for line in out if line.startswith("198.18.7."))
        add(label, "found", str(found))
print(f"\n{'':44} {'figure':20} {'min':>10} {'median':>10} {'max':>10}")
for name, figures in rows.items():
    for key, values in figures.items():
        if isinstance(values[0], str):
            print(f"{name:44} {key:20} {', '.join(sorted(set(values))):>32}")
        else:
            print(f"{name:44} {key:20} {min(values):10.1f} {statistics.median(values):10.1f} {max(values):10.1f}")
PY

echo
echo "memory over many requests (64 in flight, one answering address):"
in_ns "$build/bench/bench_echoshared" --benchmark_filter=BM_SharedMemory --benchmark_counters_tabular=true
