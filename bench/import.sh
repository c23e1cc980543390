#!/usr/bin/env bash
# Builds the benchmarks in Release and times `quorvex-db import` of a 100,000-line CSV file, with its
# peak memory, beside sqlite3's own .import of the same file (installs the sqlite3 program for that
# comparison when it is missing). Without arguments it runs seven interleaved repetitions of each
# and prints every run (min / median / max by eye); arguments go to the benchmark instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
if ! command -v sqlite3 >/dev/null; then
    apt-get install -y --no-install-recommends sqlite3 >/dev/null
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BENCH=ON -DQUORVEX_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target bench_import quorvex-db
if [ $# -eq 0 ]; then
    set -- --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
fi
QUORVEX_DB="$build/src/dbtool/quorvex-db" "$build/bench/bench_import" --benchmark_counters_tabular=true "$@"
