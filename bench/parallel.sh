#!/usr/bin/env bash
# Measures the monitor engine's parallel schedule. BM_PassBesideFping: in a network namespace of its own
# (needs root), one full pass over 1,000 addresses (900 answering on loopback, 100 whose requests are
# dropped), time-out 1.8 s, then `fping -q -c1 -t1800` over the same addresses, round after round:
# each round's pass times, the longest event-loop pause during the pass (gaps of a 1-ms timer) and the
# CPU time per probe of both go to stderr. BM_ParallelMemory: passes at interval 0 against an echo
# service that answers at once until 1,000,000 probes, and the resident memory after the first 10,000
# and at the end.
#   bench/parallel.sh --benchmark_filter=Fping
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BENCH=ON -DQUORVEX_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target bench_parallel

"$build/bench/bench_parallel" --benchmark_counters_tabular=true "$@"
