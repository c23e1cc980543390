#!/usr/bin/env bash
# Builds the benchmarks in Release and runs the network map benchmark (1,000 devices: a tree of parents
# and 179 devices of no parent) ROUNDS times (default 5), reporting min / median / max of each case:
# the dot layout alone (goal: the map laid out in 1 s at most), the window opened to its first paint,
# and a node's state change until the view has painted it (goal: 20 ms at most) beside a repaint of the
# whole view. Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise. Arguments go to the
# benchmark; QUORVEX_BENCH_BUILD names a build to use.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_build bench_networkmap
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$root/bench/gbench_rounds.py" "${ROUNDS:-5}" \
    "$build/bench/bench_networkmap" "$@"
