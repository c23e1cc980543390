#!/usr/bin/env bash
# Builds the benchmarks in Release and runs the store benchmark (100,000 devices in 100 types), ROUNDS
# (default 5) times, each case beside its plain twin; reports min / median / max. QUORVEX_BENCH_BUILD
# names a build to use.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_build bench_store
"$root/bench/gbench_rounds.py" "${ROUNDS:-5}" "$build/bench/bench_store" "$@"
