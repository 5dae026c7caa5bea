#!/usr/bin/env python3
"""Prints the Number/float ratios of number_bench's repeated runs: of the medians and of the minima.

Usage: bench_ratios.py RESULTS.json
where RESULTS.json comes from number_bench --benchmark_repetitions=N
--benchmark_out=RESULTS.json --benchmark_out_format=json. Each benchmark name has the form
name<float>/size or name<Number>/size; the two are paired by the name with the type removed.
Times are the real (wall-clock) time of one iteration.
"""

import json
import sys

STATISTICS = ("median", "min")


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8") as results:
        runs = json.load(results)["benchmarks"]
    times = {}  # (run name, statistic) -> time
    units = {}
    names = []
    for run in runs:
        statistic = run.get("aggregate_name")
        if statistic in STATISTICS:
            times[run["run_name"], statistic] = run["real_time"]
            units[run["run_name"]] = run["time_unit"]
            if run["run_name"] not in names:
                names.append(run["run_name"])
    print(f"{'benchmark':<26}{'median float':>16}{'median Number':>16}{'ratio':>8}"
          f"{'min float':>16}{'min Number':>16}{'ratio':>8}")
    for name in sorted(names):
        number_name = name.replace("<float>", "<Number>")
        if "<float>" not in name or number_name not in names:
            continue
        row = f"{name.replace('<float>', ''):<26}"
        for statistic in STATISTICS:
            if (name, statistic) not in times or (number_name, statistic) not in times:
                row += f"{'-':>16}{'-':>16}{'-':>8}"  # a run without this statistic
                continue
            on_float, on_number = times[name, statistic], times[number_name, statistic]
            unit = units[name]
            row += (f"{on_float:>13.1f} {unit}{on_number:>13.1f} {unit}"
                    f"{on_number / on_float:>8.3f}")
        print(row)
    return 0


if __name__ == "__main__":
    sys.exit(main())
