#!/usr/bin/env bash
# Measures the echo probe: 1,000 probes of 127.0.0.1 (median and 99th percentile) on each socket kind,
# the length of a probe that gets no reply, and, for comparison, the kernel's own ping over the same
# loopback. Runs in a network namespace of its own (needs root) with one silent address, 192.0.2.99.
# ROUNDS (default 5) rounds, each the benchmark and then the kernel's ping, reported as min / median /
# max; QUORVEX_BENCH_BUILD names a build to use.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
rounds=${ROUNDS:-5}
bench_build bench_echo

ns="qvxbench$$"
silent="qvxbench$$s"
trap 'ip netns del "$ns" 2>/dev/null || true; ip netns del "$silent" 2>/dev/null || true' EXIT
ip netns add "$ns"
ip netns add "$silent"
ip -n "$ns" link set lo up
# 192.0.2.99 lives in a second namespace that ignores every echo request: it never answers.
ip link add b0 netns "$ns" type veth peer name s0 netns "$silent"
ip -n "$ns" addr add 192.0.2.1/24 dev b0
ip -n "$ns" link set b0 up
ip -n "$silent" addr add 192.0.2.99/24 dev s0
ip -n "$silent" link set s0 up
ip netns exec "$silent" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
# Ping sockets for every group, inside this namespace only, so that both socket kinds can be measured.
ip netns exec "$ns" sysctl -qw net.ipv4.ping_group_range="0 2147483647"

QUORVEX_BENCH_SILENT=192.0.2.99 ip netns exec "$ns" "$root/bench/gbench_rounds.py" "$rounds" \
    "$build/bench/bench_echo" "$@"
echo
echo "kernel ping, same namespace, $rounds rounds (rtt min/avg/max/mdev of each):"
for _ in $(seq "$rounds"); do
    ip netns exec "$ns" ping -c 1000 -i 0.002 -q 127.0.0.1 | grep rtt
done
