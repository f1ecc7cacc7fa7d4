#!/usr/bin/env python3
"""Prints the benchmark table: each action's median, its ratio to the two floors of its file
(one raw SQLite pass over the amounts, the sum of a plain vector) and the target it must meet."""
import json
import sys

TARGET_MS = {10000: 16.0, 100000: 50.0, 1000000: 100.0}


def main(pages_json, startup_txt, memory_txt):
    with open(pages_json) as f:
        runs = json.load(f)["benchmarks"]
    medians, counters = {}, {}
    repeated = any(run.get("run_type") == "aggregate" for run in runs)
    for run in runs:
        if repeated and run.get("aggregate_name") != "median":
            continue
        name, _, arg = run["run_name"].partition("/")
        arg = int(arg.split("/")[0]) if arg else 0
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run["time_unit"]]
        medians[(name, arg)] = run["real_time"] * scale
        counters[(name, arg)] = {k: v for k, v in run.items() if k.startswith("p99_")}
    failures = []
    print(f"{'action':<18}{'records':>9}{'median ms':>11}{'x sqlite':>10}{'x vector':>10}{'target':>9}  ok")
    for (name, arg), ms in sorted(medians.items(), key=lambda item: (item[0][0].startswith("Floor") is False, item[0])):
        if name == "DurableChanges":
            continue
        sqlite = medians.get(("FloorSqliteSum", arg))
        vector = medians.get(("FloorVectorSum", arg))
        target = TARGET_MS.get(arg, TARGET_MS[10000]) if name != "Settings" else 16.0
        floor = name.startswith("Floor")
        ok = floor or (ms <= target and (arg != 1000000 or vector is None or ms <= 100 * vector))
        if not ok:
            failures.append(f"{name}/{arg}")
        ratio = lambda f: f"{ms / f:10.1f}" if f else f"{'-':>10}"
        print(f"{name:<18}{arg:>9}{ms:>11.3f}{ratio(sqlite)}{ratio(vector)}{'' if floor else target:>9}  "
              f"{'' if floor else ('yes' if ok else 'NO')}")
    for (name, arg), values in counters.items():
        for key, value in sorted(values.items()):
            ok = value <= 5.0
            failures += [] if ok else [key]
            print(f"{'durable ' + key[4:-3]:<18}{arg:>9}{value:>11.3f}{'':>20}{'p99<=5':>9}  {'yes' if ok else 'NO'}")
    with open(startup_txt) as f:
        startup_median, startup_best = (float(x) for x in f.read().split())
    ok = startup_median <= 200.0
    failures += [] if ok else ["start-up"]
    print(f"{'start-up':<18}{10000:>9}{startup_median:>11.1f}{'':>20}{200.0:>9}  {'yes' if ok else 'NO'}"
          f"   (fastest {startup_best:.1f} ms)")
    with open(memory_txt) as f:
        peak_mb = int(f.read().split()[0]) / 1024.0
    ok = peak_mb <= 400.0
    failures += [] if ok else ["memory"]
    print(f"{'peak memory MB':<18}{1000000:>9}{peak_mb:>11.1f}{'':>20}{400:>9}  {'yes' if ok else 'NO'}")
    print("every target met" if not failures else "targets missed: " + ", ".join(failures))
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
