#!/usr/bin/python3
"""Runs commands in interleaved rounds (A B A B ...) and reports, for each, wall time, processor time
(user + system of the process and its children, from wait4, not rounded) and peak memory as
min / median / max, then the ratio of each to the last command (the reference) and the load average.

A command that prints a line "QUORVEX_FIGURES wall=SECONDS cpu=SECONDS" (the part of its run that it
timed itself, e.g. without its start-up) gets those figures reported beside its process figures.

Usage: rounds.py ROUNDS LABEL=COMMAND [LABEL=COMMAND ...]
COMMAND is split as a shell would split words but run without a shell, so that its start is timed
and nothing else. A command whose exit status is not 0 stops the run. Its other output goes to stderr
unless QUORVEX_BENCH_QUIET is set."""
import os
import re
import shlex
import statistics
import subprocess
import sys
import time

FIGURES = re.compile(rb"^QUORVEX_FIGURES wall=([0-9.]+) cpu=([0-9.]+)\s*$", re.M)


def run(argv, quiet):
    start = time.perf_counter()
    process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL if quiet else None)
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if not quiet:
        sys.stderr.write(FIGURES.sub(b"", output).decode(errors="replace").strip() + "\n")
    if code != 0:
        sys.exit(f"{' '.join(argv)} ended with status {code}")
    inner = FIGURES.search(output)
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime, "rss": usage.ru_maxrss,
            "inner_wall": float(inner.group(1)) if inner else None,
            "inner_cpu": float(inner.group(2)) if inner else None}


def spread(values, unit, digits):
    return " / ".join(f"{v:.{digits}f}" for v in (min(values), statistics.median(values), max(values))) + unit


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    rounds = int(sys.argv[1])
    commands = []
    for spec in sys.argv[2:]:
        label, _, command = spec.partition("=")
        commands.append((label, shlex.split(command)))
    quiet = bool(os.environ.get("QUORVEX_BENCH_QUIET"))
    figures = {label: [] for label, _ in commands}
    print(f"load average before: {loadavg()}", flush=True)
    for n in range(rounds):
        # Alternate which command goes first, so that neither always meets a warm or cold machine.
        order = commands if n % 2 == 0 else list(reversed(commands))
        for label, argv in order:
            figures[label].append(run(argv, quiet))
    print(f"load average after:  {loadavg()}")
    print(f"{rounds} rounds, min / median / max:")
    width = max(len(label) for label, _ in commands)

    def column(label, key):
        return [f[key] for f in figures[label]]

    for label, _ in commands:
        line = (f"  {label:<{width}}  process: wall {spread(column(label, 'wall'), ' s', 3)}   "
                f"CPU {spread(column(label, 'cpu'), ' s', 4)}   "
                f"peak RSS {statistics.median(column(label, 'rss')) / 1024:.0f} MB")
        if figures[label][0]["inner_wall"] is not None:
            line += (f"\n  {'':<{width}}  own timing: wall {spread(column(label, 'inner_wall'), ' s', 3)}   "
                     f"CPU {spread(column(label, 'inner_cpu'), ' s', 4)}")
        print(line)
    reference = commands[-1][0]
    for label, _ in commands[:-1]:
        for key, name in (("wall", "process wall"), ("cpu", "process CPU"),
                          ("inner_wall", "own wall"), ("inner_cpu", "own CPU")):
            mine = column(label, key)
            if mine[0] is None:
                continue
            ref = column(reference, key if key in ("wall", "cpu") else key.replace("inner_", ""))
            ratios = [a / b for a, b in zip(mine, ref) if b > 0]
            if ratios:
                print(f"  {label} / {reference}, {name}, per round: {spread(ratios, '', 2)}")


if __name__ == "__main__":
    main()
