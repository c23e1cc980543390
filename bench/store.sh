#!/usr/bin/env bash
# Builds the benchmarks in Release and runs the store benchmark (100,000 devices in 100 types).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BENCH=ON -DQUORVEX_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target bench_store
"$build/bench/bench_store" --benchmark_counters_tabular=true "$@"
