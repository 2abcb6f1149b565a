#!/usr/bin/python3
"""The calibration's coverage on synthetic slides, drawn from the table that
tests/validation/coverage.py writes (COVERAGE_TABLE=FILE).

  COVERAGE_SLIDES=100 COVERAGE_TABLE=docs/coverage.csv \\
      /usr/bin/python3 tests/validation/coverage.py build/dorv-sweep
  scripts/coverage_figure.py [--csv docs/coverage.csv] [--png docs/coverage.png]

Left, each slide's 90 % posterior interval of the best-constrained flow-curve stress over the
true stress (red where it misses); right, the hazard drawn from the posterior with its 90 %
Wilson band against the true rheology's. Needs matplotlib (Debian: python3-matplotlib).
"""
import argparse
import csv
import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--csv", default=os.path.join(ROOT, "docs", "coverage.csv"))
    a.add_argument("--png", default=os.path.join(ROOT, "docs", "coverage.png"))
    args = a.parse_args()
    with open(args.csv, newline="") as f:
        rows = list(csv.DictReader(f))
    v = lambda r, k: float(r[k])
    fig, (left, right) = plt.subplots(1, 2, figsize=(6.3, 3.0), dpi=200)
    for k, r in enumerate(rows):
        lo, hi = v(r, "stress_q05") / v(r, "stress_pa"), v(r, "stress_q95") / v(r, "stress_pa")
        left.plot([k + 1, k + 1], [lo, hi], color="tab:blue" if lo <= 1 <= hi else "tab:red", lw=1.2)
    left.axhline(1, color="black", lw=0.6)
    left.set_xlabel("slide")
    left.set_ylabel("stress at the best-constrained rate\n90 % interval / truth")
    hits = sum(v(r, "stress_q05") <= v(r, "stress_pa") <= v(r, "stress_q95") for r in rows)
    left.set_title("holds the truth in %d of %d" % (hits, len(rows)), fontsize=8)
    for r in rows:
        p, lo, hi, t = (v(r, k) for k in ("hazard", "hazard_q05", "hazard_q95", "true_hazard"))
        right.plot([t, t], [lo, hi], color="tab:blue" if lo <= t <= hi else "tab:red", lw=0.8)
        right.plot(t, p, ".", color="black", ms=2)
    seen = [v(r, k) for r in rows for k in ("hazard_q05", "hazard_q95", "true_hazard")]
    lim = max(0, min(seen) - 0.05), min(1, max(seen) + 0.05)
    right.plot(lim, lim, color="black", lw=0.6)
    right.set_xlim(*lim)
    right.set_ylim(*lim)
    right.set_xlabel("true rheology's probability")
    right.set_ylabel("hazard from the posterior\nwith its 90 % Wilson band")
    hits = sum(v(r, "hazard_q05") <= v(r, "true_hazard") <= v(r, "hazard_q95") for r in rows)
    right.set_title("band holds the truth in %d of %d" % (hits, len(rows)), fontsize=8)
    for ax in (left, right):
        ax.tick_params(labelsize=7)
        ax.xaxis.label.set_size(8)
        ax.yaxis.label.set_size(8)
    fig.tight_layout()
    fig.savefig(args.png)


if __name__ == "__main__":
    main()
