#!/usr/bin/env bash
# Measures the time from a device turning Dead to the notification accepted by a local SMTP server
# (aiosmtpd, STARTTLS on a self-signed certificate, AUTH LOGIN) and by a local webhook server (python3
# http.server): min, median and max over 50 outages each (the goal: well under 1 s).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BENCH=ON -DQUORVEX_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target bench_notify

"$build/bench/bench_notify" --benchmark_counters_tabular=true "$@"
