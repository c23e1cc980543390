#!/usr/bin/env bash
# Measures the probe history. BM_RecordingOverhead: the test cycle's steps per second at interval 0 over
# 1,000 queued devices with history off and on, six rounds each, interleaved (off, on, on, off, ...),
# with an echo service that answers at once (/0, where recording weighs the most) and with real echo
# requests on loopback (/1); on_over_off is the ratio of the medians, cpu_on_over_off the same in steps
# per second of CPU time. BM_SyntheticYear: a year of 1,000 devices probed every 60 s, written into the
# history file as the recorder and its summing write it: the file's size. BM_ChartFromColdStart: a
# history window made afresh on one device, switched to 30 days (/3) or a year (/4) and drawn, beside
# the plain SQLite query of the rows that chart is drawn from (seven devices each; min, median, max).
# QUORVEX_BENCH_DEVICES=100 writes a tenth of the year; QUORVEX_BENCH_YEAR=FILE writes the year into
# FILE, or reuses FILE when it is there (same device count). QUORVEX_BENCH_BUILD names a build to use.
# BM_RollUpPause: the longest event-loop pause while the hourly summing of 1,000 devices (720 probes
# each) runs in slices, beside the same work in one step, in wall and CPU time.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_build bench_history

QT_QPA_PLATFORM=offscreen "$build/bench/bench_history" --benchmark_counters_tabular=true "$@"
