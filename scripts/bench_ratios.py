#!/usr/bin/env python3
"""Prints the Number/float ratio of the median times of number_bench's JSON output.

Usage: bench_ratios.py RESULTS.json
where RESULTS.json comes from number_bench --benchmark_repetitions=N
--benchmark_out=RESULTS.json --benchmark_out_format=json. Each benchmark name has the form
name<float>/size or name<Number>/size; the two are paired by the name with the type removed.
"""

import json
import sys


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8") as results:
        runs = json.load(results)["benchmarks"]
    medians = {}
    for run in runs:
        if run.get("aggregate_name") == "median":
            medians[run["run_name"]] = (run["real_time"], run["time_unit"])
    print(f"{'benchmark':<28} {'float':>14} {'Number':>14} {'Number/float':>13}")
    for name, (float_time, unit) in medians.items():
        if "<float>" not in name:
            continue
        number_name = name.replace("<float>", "<Number>")
        if number_name not in medians:
            continue
        number_time = medians[number_name][0]
        label = name.replace("<float>", "")
        print(f"{label:<28} {float_time:>11.1f} {unit} {number_time:>11.1f} {unit} "
              f"{number_time / float_time:>13.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
