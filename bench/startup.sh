#!/usr/bin/env bash
# Launch to the first painted main window, beside a bare Qt window of the same size, as whole
# processes (bench_startup --quorvex / --bare, each ending at its window's first paint), interleaved,
# ROUNDS rounds (default 10), on the demo inventory in a folder of its own. The platform is offscreen
# unless QT_QPA_PLATFORM says otherwise (under Xvfb: QT_QPA_PLATFORM=xcb xvfb-run -a bench/startup.sh).
# QUORVEX_BENCH_BUILD names a build to use.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_build bench_startup quorvex-db
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/src/dbtool/quorvex-db" demo "$work/quorvex.dat" >/dev/null
cd "$work"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
size=$("$build/bench/bench_startup" --size 2>/dev/null)
echo "== start to the first paint of a $size window"
QUORVEX_BENCH_QUIET=1 "$root/bench/rounds.py" "${ROUNDS:-10}" \
    "quorvex=$build/bench/bench_startup --quorvex" "bare=$build/bench/bench_startup --bare $size"
