#!/usr/bin/python3
"""Runout of the example deposit against yield strength, for both Herschel-Bulkley schemes.

  scripts/runout_vs_yield.py measure [--batch build/dorv-batch] [--jobs 4] [--csv FILE]
  scripts/runout_vs_yield.py plot [--csv FILE] [--png FILE]

measure runs dorv-batch on examples/hb/dorvparm.prm with examples/slope.bed for yield strengths
60 to 140 Pa in steps of 2 Pa, at 21 nodes (the example's own time step) and 41 nodes (0.00028 s,
0.92 of the proposal), both schemes, each until the run stops or 120 simulated minutes, and writes
one CSV row per run: scheme, nodes, yield strength, the last front location of the
front-tracking sheet, the time of that row, and how the run ended. It takes a while: the
implicit scheme's runs often go the full two hours.

plot draws the CSV as docs/runout-vs-yield.png. It needs matplotlib (Debian: python3-matplotlib).
"""

import argparse
import concurrent.futures
import csv
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_CSV = os.path.join(ROOT, "docs", "runout-vs-yield.csv")
DEFAULT_PNG = os.path.join(ROOT, "docs", "runout-vs-yield.png")
END_TIME = "120"
MESHES = {21: "0.0004", 41: "0.00028"}  # nodes: time step text
EXIT_NAMES = {0: "stopped or end time", 5: "unsound"}


def param_records(tau_y, nodes, delt, out_dir):
    with open(os.path.join(ROOT, "examples", "hb", "dorvparm.prm"), newline="") as f:
        records = [line.rstrip("\r\n") for line in f if line.strip()]
    items = [r.split(",") for r in records]
    quote = lambda s: '"' + s + '"'
    items[0][3] = quote(os.path.join(ROOT, "examples", "slope.bed"))
    items[1][2] = quote(str(tau_y))
    items[2][1] = quote(str(nodes))
    items[2][2] = quote(delt)
    items[2][3] = quote(END_TIME)
    items[3][0] = quote(out_dir)
    return "".join(",".join(r) + "\r\n" for r in items)


def last_front_row(sheet):
    last = None
    with open(sheet, newline="") as f:
        for line in f:
            fields = line.strip().split(",")
            if len(fields) == 3 and fields[0].startswith('"') and fields[0][1:2].isdigit():
                last = fields
    return float(last[0].strip('"')), float(last[1].strip('"'))


def run_one(batch, scheme, nodes, tau_y):
    with tempfile.TemporaryDirectory(prefix="dorv-runout-") as d:
        prm = os.path.join(d, "run.prm")
        with open(prm, "w", newline="") as f:
            f.write(param_records(tau_y, nodes, MESHES[nodes], d))
        done = subprocess.run([batch, "--param", prm, "--quiet", "--scheme", scheme],
                              capture_output=True, text=True)
        if done.returncode not in (0, 5):
            raise RuntimeError(f"{scheme} {nodes} {tau_y}: dorv-batch exit {done.returncode}: "
                               f"{done.stderr.strip()}")
        time, front = last_front_row(os.path.join(d, "frntfile.csv"))
        if done.returncode == 5:
            ended = "unsound"
        elif "Ran out of gas" in done.stdout:
            ended = "stopped"
        else:
            ended = "end time"
        return scheme, nodes, tau_y, front, time, ended


def measure(args):
    runs = [(s, n, t) for s in ("classic", "implicit") for n in MESHES for t in range(60, 141, 2)]
    rows = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for row in pool.map(lambda r: run_one(args.batch, *r), runs):
            rows.append(row)
            print(*row, flush=True)
    with open(args.csv, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["scheme", "nodes", "yield_strength_pa", "runout_m", "time_min", "ended"])
        for scheme, nodes, tau_y, front, time, ended in rows:
            w.writerow([scheme, nodes, tau_y, f"{front:.4f}", f"{time:.4f}", ended])


def plot(args):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    with open(args.csv, newline="") as f:
        rows = list(csv.DictReader(f))
    fig, axes = plt.subplots(1, 2, figsize=(11, 4.2), sharey=True)
    for ax, scheme in zip(axes, ("classic", "implicit")):
        for nodes, colour in ((21, "tab:blue"), (41, "tab:orange")):
            pts = [r for r in rows if r["scheme"] == scheme and int(r["nodes"]) == nodes]
            pts.sort(key=lambda r: float(r["yield_strength_pa"]))
            x = [float(r["yield_strength_pa"]) for r in pts]
            y = [float(r["runout_m"]) for r in pts]
            ax.plot(x, y, "-", color=colour, lw=1, label=f"{nodes} nodes")
            for marker, ended, what in (("o", "stopped", "stopped"),
                                        ("s", "end time", "still moving at 120 min"),
                                        ("x", "unsound", "unsound")):
                sel = [(a, b) for a, b, r in zip(x, y, pts) if r["ended"] == ended]
                if sel:
                    ax.plot(*zip(*sel), marker, color=colour, ms=4, mfc="none",
                            label=f"{nodes} nodes, {what}")
        ax.set_title(f"{scheme} scheme")
        ax.set_xlabel("yield strength (Pa)")
        ax.grid(alpha=0.3)
        ax.legend(fontsize=7)
    axes[0].set_ylabel("front at the end of the run (m)")
    fig.suptitle("Example deposit on examples/slope.bed: runout against yield strength")
    fig.tight_layout()
    fig.savefig(args.png, dpi=110)
    print(args.png)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[1])
    sub = p.add_subparsers(dest="command", required=True)
    m = sub.add_parser("measure")
    m.add_argument("--batch", default=os.path.join(ROOT, "build", "dorv-batch"))
    m.add_argument("--jobs", type=int, default=4)
    m.add_argument("--csv", default=DEFAULT_CSV)
    g = sub.add_parser("plot")
    g.add_argument("--csv", default=DEFAULT_CSV)
    g.add_argument("--png", default=DEFAULT_PNG)
    args = p.parse_args()
    measure(args) if args.command == "measure" else plot(args)


if __name__ == "__main__":
    sys.exit(main())
