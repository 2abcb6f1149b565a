#!/usr/bin/python3
"""Before-and-after timings in one sitting: each program pinned to one core, the two taken in turn
round after round (before, after, after, before, ...), so that a change of the machine's load
between rounds falls on both alike. Medians over every round.

  compare.py kernels BEFORE_BENCH AFTER_BENCH [ROUNDS]  ns per node-step of the stepping benchmarks
  compare.py runs BEFORE_BATCH AFTER_BATCH [ROUNDS]     wall time of the example's whole run

Run it through bench/compare.sh and bench/compare-run.sh; see there for the settings.
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

CORE = os.environ.get("DORV_BENCH_CORE", "2")
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run_pinned(argv, **kwargs):
    """Runs argv on the chosen core; its own output is shown only when it fails."""
    done = subprocess.run(["taskset", "-c", CORE] + argv, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, **kwargs)
    if done.returncode != 0:
        sys.stderr.write(done.stdout)
        raise SystemExit(f"{argv[0]} failed with exit status {done.returncode}")


def interleaved(rounds, programs, measure):
    """measure(label, program, round) for each round, the programs in turn; the results by label."""
    results = {label: [] for label, _ in programs}
    for r in range(1, rounds + 1):
        # Every other round in the other order, so that neither program always goes first.
        for label, program in programs if r % 2 else reversed(programs):
            print(f"round {r}/{rounds}: {label}", file=sys.stderr, flush=True)
            results[label].append(measure(label, program, r))
    return results


def change(before, after):
    return f"{100 * (after - before) / before:+.1f} %"


def print_table(header, rows):
    widths = [max(len(str(row[i])) for row in [header] + rows) for i in range(len(header))]

    def line(row):
        # The first column left-aligned, the figures right-aligned.
        return "  ".join(str(c).rjust(w) if i else str(c).ljust(w)
                         for i, (c, w) in enumerate(zip(row, widths)))

    print(line(header))
    print("  ".join("-" * w for w in widths))
    for row in rows:
        print(line(row))
    sys.stdout.flush()


def node_steps(json_path):
    """{(benchmark, nodes): [ns per node-step of each repetition]} of one benchmark run."""
    with open(json_path) as f:
        report = json.load(f)
    found = {}
    for b in report["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration" or "ns_per_node_step" not in b:
            continue
        name, _, nodes = b["run_name"].partition("/")
        found.setdefault((name, nodes), []).append(b["ns_per_node_step"])
    return found


def kernels(before, after, rounds):
    bench_filter = os.environ.get("DORV_BENCH_FILTER", "^BM_(HB|Bilinear|HBImplicit)_")
    repetitions = os.environ.get("DORV_BENCH_REPETITIONS", "5")
    with tempfile.TemporaryDirectory(prefix="dorv-compare-") as tmp:

        def measure(label, program, r):
            out = os.path.join(tmp, f"{label}-{r}.json")
            run_pinned([program, f"--benchmark_filter={bench_filter}",
                        f"--benchmark_repetitions={repetitions}", f"--benchmark_out={out}",
                        "--benchmark_out_format=json"])
            return node_steps(out)

        results = interleaved(rounds, [("before", before), ("after", after)], measure)
    pooled = {}
    for label, runs in results.items():
        for run in runs:
            for key, values in run.items():
                pooled.setdefault(key, {}).setdefault(label, []).extend(values)
    rows = []
    for (name, nodes), by in pooled.items():
        row = [name, nodes]
        # The least of all repetitions beside the median: on a busy machine the load only adds.
        for pick in (statistics.median, min):
            b = pick(by["before"]) if "before" in by else None
            a = pick(by["after"]) if "after" in by else None
            row += [f"{b:.2f}" if b else "-", f"{a:.2f}" if a else "-",
                    change(b, a) if a and b else "-"]
        rows.append(row)
    print(f"ns per node-step of {rounds} rounds x {repetitions} repetitions, core {CORE}")
    print_table(["benchmark", "nodes", "before", "after", "change", "least before", "least after",
                 "change"], rows)


def runs(before, after, rounds):
    param = os.environ.get("DORV_RUN_PARAM", os.path.join(SOURCE_DIR, "examples/hb/dorvparm.prm"))
    cases = [("classic, proposal", ["--scheme", "classic", "--step", "proposal"]),
             ("implicit, proposal", ["--scheme", "implicit", "--step", "proposal"]),
             ("implicit, auto", ["--scheme", "implicit", "--step", "auto"])]
    with tempfile.TemporaryDirectory(prefix="dorv-compare-run-") as tmp:

        def measure(label, program, r):
            times = {}
            for case, options in cases:
                out = os.path.join(tmp, label)
                os.makedirs(out, exist_ok=True)
                t0 = time.perf_counter()
                run_pinned([program, "--param", param, "--out-dir", out, "--quiet"] + options,
                           cwd=SOURCE_DIR)
                times[case] = time.perf_counter() - t0
            return times

        results = interleaved(rounds, [("before", before), ("after", after)], measure)
    rows = []
    for case, _ in cases:
        b = statistics.median(r[case] for r in results["before"])
        a = statistics.median(r[case] for r in results["after"])
        rows.append([case, f"{b:.3f}", f"{a:.3f}", change(b, a)])
    print(f"wall time of a whole dorv-batch run (s), median of {rounds} rounds, core {CORE}")
    print(f"case: {os.path.relpath(param, SOURCE_DIR)}")
    print_table(["scheme, step", "before", "after", "change"], rows)


def main(argv):
    if len(argv) not in (4, 5) or argv[1] not in ("kernels", "runs"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    rounds = int(argv[4]) if len(argv) == 5 else 3
    before, after = (os.path.abspath(p) for p in argv[2:4])
    (kernels if argv[1] == "kernels" else runs)(before, after, rounds)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
