#!/usr/bin/env bash
# Measures the monitor's test cycle at interval 0 over 1,000 queued loopback devices (127.0.x.y):
# steps per second with real echo requests (each step a probe and a saved row), the longest time the
# window goes without a turn (gaps of a 1-ms timer), and the memory after 1,000,000 steps against a
# fake echo service (current RSS at every tenth of the run, and the peak). BM_CycleSilentDevices runs
# one pass over 20 silent and 20 answering devices in a network namespace of its own (needs root) and
# gives the longest time the window goes without a turn while silent devices are probed:
#   bench/cycle.sh --benchmark_filter=Silent
#
# ROUNDS (default 3) runs, reported as min / median / max; QUORVEX_BENCH_BUILD names a build to use.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_build bench_cycle

QT_QPA_PLATFORM=offscreen "$root/bench/gbench_rounds.py" "${ROUNDS:-3}" "$build/bench/bench_cycle" "$@"
