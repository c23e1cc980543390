#!/usr/bin/python3
"""Runs a Google Benchmark program ROUNDS times and reports each benchmark's real time, CPU time and
counters as min / median / max over the rounds, with the load average before and after. Every round
runs all the program's cases, so a case and the reference case beside it (its plain twin, say) meet
the machine in the same state round after round.

Usage: gbench_rounds.py ROUNDS PROGRAM [ARGUMENTS...]"""
import json
import statistics
import subprocess
import sys


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    rounds = int(sys.argv[1])
    command = sys.argv[2:] + ["--benchmark_format=json"]
    figures = {}
    order = []
    print(f"load average before: {loadavg()}", flush=True)
    for _ in range(rounds):
        output = subprocess.run(command, check=True, stdout=subprocess.PIPE).stdout
        for bench in json.loads(output)["benchmarks"]:
            if bench.get("run_type") == "aggregate" or bench.get("error_occurred"):
                continue
            name = bench["name"]
            if name not in figures:
                figures[name] = {}
                order.append(name)
            unit = bench.get("time_unit", "ns")
            for key, value in bench.items():
                if key in ("real_time", "cpu_time"):
                    key = f"{key} ({unit})"
                elif key in ("name", "run_name", "run_type", "family_index", "per_family_instance_index",
                             "repetitions", "repetition_index", "threads", "iterations", "time_unit",
                             "aggregate_name", "aggregate_unit", "label"):
                    continue
                if isinstance(value, (int, float)):
                    figures[name].setdefault(key, []).append(value)
    print(f"load average after:  {loadavg()}")
    print(f"{rounds} rounds, min / median / max:")
    for name in order:
        print(f"  {name}")
        for key, values in figures[name].items():
            low, mid, high = min(values), statistics.median(values), max(values)
            print(f"    {key:<24} {low:>12.4g} / {mid:>12.4g} / {high:>12.4g}")


if __name__ == "__main__":
    main()
