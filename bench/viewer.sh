#!/usr/bin/env bash
# Builds the benchmarks in Release and runs the viewer benchmark (10,000 devices in 100 types; the
# largest type 1,000). Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise. Without
# arguments it runs five interleaved repetitions of each case and prints their medians, so that a
# machine's drift touches a case and its plain twin alike; arguments go to the benchmark instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BENCH=ON -DQUORVEX_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target bench_viewer
if [ $# -eq 0 ]; then
    set -- --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
        --benchmark_report_aggregates_only=true
fi
"$build/bench/bench_viewer" --benchmark_counters_tabular=true "$@"
