#!/usr/bin/python3
"""The remoulding check of docs/validation.md as a figure against its closed form.

  scripts/remoulding_figure.py [--batch build/dorv-batch] [--png FILE]

Runs dorv-batch on the check's case (tests/validation/options.py: a Bingham layer 4000 m long,
1.5 critical thicknesses of its intact 1000 Pa deep, 161 nodes, on a gradient 0.1, remoulding to
300 Pa over a strain scale of 1) and draws, at the middle of the layer: its velocity against the
plane-flow velocity of the strength its strain has left it and of the intact and remoulded
strengths; its strain against the exponential law's; and the yield strength along the deposit
at five times. Writes docs/figures/validation-remoulding.png. Needs matplotlib (Debian:
python3-matplotlib).
"""

import argparse
import math
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "validation"))
sys.argv, argv = sys.argv[:1], sys.argv[1:]  # the check script reads no arguments on import
import options as o  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--batch", default=os.path.join(ROOT, "build", "dorv-batch"))
    ap.add_argument("--png", default=os.path.join(ROOT, "docs", "figures", "validation-remoulding.png"))
    args = ap.parse_args(argv)
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    slope, tau, tau_r, gamma_r, scale, nodes = 0.1, 1000.0, 300.0, 0.1, 1.0, 161
    h_c = o.ph.plug_thickness(tau, o.DRHO, slope)
    case = o.Case(bed=[(-100, 10), (40000, -4000)], InitLen=4000, Dmax=1.5 * h_c, GammaR=gamma_r,
                  TauY=tau, Nodes=nodes, EndTime=8, WriteOutPeriod=0.25)
    p, blocks, cells, _ = o.run_with_cells(args.batch, case, ["--set", "tau_y_remoulded=%g" % tau_r,
                                                               "remould_strain=%g" % scale])
    if p.returncode != 0:
        sys.exit("remoulding_figure.py: dorv-batch: " + p.stderr.strip())
    m = (nodes - 1) // 2
    law = lambda g: tau_r + (tau - tau_r) * math.exp(-g / scale)
    t, u, now, intact, remoulded, strain, strain_law = [], [], [], [], [], [], []
    g, t_ode = 0.0, 0.0
    for b in blocks[1:]:
        h, ub, dhdx = o.middle(b)
        sf = slope - dhdx
        rate = lambda x: o.softened_plane_flow(h, sf, law(x), tau, gamma_r, 1.0)[0] / h
        while t_ode < b.time * 60 - 1e-9:
            k1 = rate(g)
            k2 = rate(g + 0.25 * k1)
            k3 = rate(g + 0.25 * k2)
            k4 = rate(g + 0.5 * k3)
            g += 0.5 / 6 * (k1 + 2 * k2 + 2 * k3 + k4)
            t_ode += 0.5
        pair = [cells[(round(b.time, 9), j)] for j in (m, m + 1)]
        t.append(b.time)
        u.append(ub)
        tau_now = (pair[0]["yield_strength_pa"] + pair[1]["yield_strength_pa"]) / 2
        now.append(o.softened_plane_flow(h, sf, tau_now, tau, gamma_r, 1.0)[1])
        intact.append(o.softened_plane_flow(h, sf, tau, tau, gamma_r, 1.0)[1])
        remoulded.append(o.softened_plane_flow(h, sf, tau_r, tau, gamma_r, 1.0)[1])
        strain.append((pair[0]["strain"] + pair[1]["strain"]) / 2)
        strain_law.append(g)

    fig, (a, b, c) = plt.subplots(3, 1, figsize=(6.3, 8.4), constrained_layout=True)
    a.plot(t, u, "o", ms=3, color="k", label="run, middle of the layer")
    a.plot(t, now, color="C0", label="plane flow at the strength its strain leaves it")
    a.plot(t, intact, "--", color="C1", label="plane flow, intact (1000 Pa)")
    a.plot(t, remoulded, ":", color="C2", label="plane flow, remoulded (300 Pa)")
    a.set_xlabel("Time (min)")
    a.set_ylabel("Velocity (m/s)")
    a.legend(fontsize=8)
    b.plot(t, strain, "o", ms=3, color="k", label="run")
    b.plot(t, strain_law, color="C0", label="the law's: dΓ/dt = U_p(τy(Γ))/h")
    b.set_xlabel("Time (min)")
    b.set_ylabel("Strain Γ at the middle")
    b.legend(fontsize=8)
    for k, when in enumerate((0, 0.5, 1, 2, 8)):
        key = round(when, 9)
        row = [cells[(key, j)] for j in range(1, nodes) if (key, j) in cells]
        xs = [v for r in row for v in (r["x_from_m"], r["x_to_m"])]
        ys = [r["yield_strength_pa"] for r in row for _ in (0, 1)]
        c.plot(xs, ys, color="C%d" % k, label="%g min" % when)
    c.set_xlabel("Distance (m)")
    c.set_ylabel("Yield strength (Pa)")
    c.set_ylim(0, 1050)
    c.legend(fontsize=8, ncol=5)
    fig.savefig(args.png, dpi=150)
    print(args.png)


if __name__ == "__main__":
    main()
