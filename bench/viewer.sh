#!/usr/bin/env bash
# Builds the benchmarks in Release and runs the viewer benchmark (10,000 devices in 100 types; the
# largest type 1,000) ROUNDS times (default 5), reporting min / median / max of each case. Each timed
# case runs its plain SQLite twin right after every timed run, so that vsPlain (wall) and cpuVsPlain
# compare pairs taken moments apart; BM_FirstSight is the load, the opening of the largest type and the
# first paints of the tree and the list. Runs on the offscreen platform unless QT_QPA_PLATFORM says
# otherwise. Arguments go to the benchmark; QUORVEX_BENCH_BUILD names a build to use.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_build bench_viewer
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$root/bench/gbench_rounds.py" "${ROUNDS:-5}" \
    "$build/bench/bench_viewer" "$@"
