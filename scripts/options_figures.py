#!/usr/bin/python3
"""The closed-form checks of the implicit scheme's physics options (docs/validation.md) as
figures against their closed forms.

  scripts/options_figures.py [--batch build/dorv-batch] [--out-dir DIR] [FIGURE ...]

Runs dorv-batch on the cases of tests/validation/options.py and draws, for each option, what the
run gives beside what the closed form says: the Voellmy steady velocity, the Coulomb energy
balance of a stopping mass, plane flow with slope=exact at 5, 15 and 30 degrees, the terminal
velocity under surface skin friction, the layer's momentum under front drag and added mass
against the block ODE, and the Savage-Hutter granular cap with k = 1. Writes
docs/figures/validation-options/NAME.png (all figures by default). Needs matplotlib (Debian:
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

GP = o.GRAVITY * o.DRHO / o.RHO_MUD


def ran(r, name):
    if r.exit != 0 or not r.blocks:
        sys.exit("options_figures.py: %s: dorv-batch exit %d: %s" % (name, r.exit, r.stderr.strip()))
    return r


def voellmy(exe, plt):
    slope = 0.1
    bed = [(-100, 10), (20000, -2000)]
    fig, ax = plt.subplots(figsize=(6.3, 3.6), constrained_layout=True)
    for k, (form, deg, lam, xi) in enumerate((("small", 3, 0, 100), ("exact", 3, 0, 100),
                                              ("small", 8, 0.5, 100))):
        case = o.Case(bed=bed, InitLen=2000, Dmax=5, GammaR=0.1, TauY=1000, Nodes=81, EndTime=3,
                      WriteOutPeriod=0.1)
        r = ran(o.run(exe, case, "implicit", ["--set", "basal=voellmy", "friction_deg=%g" % deg,
                                              "pore_pressure_ratio=%g" % lam, "voellmy_xi=%g" % xi,
                                              "slope=" + form]), "voellmy")
        theta = math.atan(slope)
        sin, cos = (math.sin(theta), math.cos(theta)) if form == "exact" else (slope, 1.0)
        mu = math.tan(math.radians(deg)) * (1 - lam)
        t, u, steady = [], [], []
        for b in r.blocks[1:]:
            h, ub, dhdx = o.middle(b)
            t.append(b.time)
            u.append(ub)
            steady.append(math.sqrt(xi * h * o.DRHO / o.RHO_MUD * ((sin - cos * dhdx) - mu * cos)))
        label = "%s slope, %g°, λ %g" % (form, deg, lam)
        ax.plot(t, u, "o", ms=3, color="C%d" % k, label="run: " + label)
        ax.plot(t, steady, color="C%d" % k, lw=1, label="steady: " + label)
    ax.axvline(1, color="0.7", lw=0.8, ls=":")
    ax.set_xlabel("Time (min)")
    ax.set_ylabel("Middle velocity (m/s)")
    ax.set_title("Voellmy base, ξ = 100 m/s²: √(ξh(g′/g)(sinθ − μ(1−λ)cosθ)), checked from 1 min",
                 fontsize=9)
    ax.legend(fontsize=7, ncol=2)
    return fig


def coulomb(exe, plt):
    fig, (a, b) = plt.subplots(1, 2, figsize=(7.5, 3.4), constrained_layout=True,
                               gridspec_kw={"width_ratios": [1.3, 1]})
    mus, ratios, names = [], [], []
    for k, (slope, deg, lam, nodes) in enumerate(((0.3, 10, 0, 41), (0.3, 10, 0.3, 41),
                                                  (0.5, 20, 0.2, 41), (0.3, 10, 0.3, 81))):
        bed = [(-100, 100 * slope), (600, -600 * slope), (6000, -600 * slope)]
        case = o.Case(bed=bed, InitLen=100, Dmax=10, GammaR=1, TauY=100, Nodes=nodes, EndTime=30,
                      WriteOutPeriod=1)
        r = ran(o.run(exe, case, "implicit", ["--set", "basal=coulomb", "friction_deg=%g" % deg,
                                              "pore_pressure_ratio=%g" % lam, "--tidy", "--step",
                                              "auto"]), "coulomb")
        j = r.run_json
        mus.append(math.tan(math.radians(deg)) * (1 - lam))
        ratios.append(j["mass_drop_m"] / j["mass_travel_m"])
        names.append("S %g, %g°, λ %g, %d nodes" % (slope, deg, lam, nodes))
        front = r.front
        a.plot([f[0] for f in front], [f[1] for f in front], color="C%d" % k, label=names[-1])
    a.axvline(0, color="0.7", lw=0.5)
    a.set_xlabel("Time (min)")
    a.set_ylabel("Front (m)")
    a.set_xlim(0, 2.5)
    a.set_title("Coulomb base: the mass runs out and stops", fontsize=9)
    a.legend(fontsize=7)
    line = [0, 1.05 * max(mus)]
    b.plot(line, line, color="k", lw=0.8, label="drop / travel = μ(1−λ)")
    b.fill_between(line, [0.97 * v for v in line], [1.03 * v for v in line], color="0.85",
                   label="± 3 %")
    for k, (m, q) in enumerate(zip(mus, ratios)):
        b.plot([m], [q], "o", color="C%d" % k, ms=5)
    b.set_xlabel("μ(1−λ)")
    b.set_ylabel("Centre of mass: drop / travel")
    b.set_title("Energy balance at rest", fontsize=9)
    b.legend(fontsize=7)
    return fig


def exact_slope(exe, plt):
    tau, gamma_r = 1000.0, 0.1
    fig, ax = plt.subplots(figsize=(6.3, 3.6), constrained_layout=True)
    for k, deg in enumerate((5, 15, 30)):
        theta = math.radians(deg)
        s = math.tan(theta)
        bed = [(-100, 100 * s), (20000, -20000 * s)]
        h_c = o.ph.plug_thickness(tau, o.DRHO, math.sin(theta))
        for form, mark in (("exact", "o"), ("small", "s")):
            case = o.Case(bed=bed, InitLen=2000, Dmax=3 * h_c, GammaR=gamma_r, TauY=tau, Nodes=41,
                          EndTime=2, WriteOutPeriod=0.1)
            r = ran(o.run(exe, case, "implicit", ["--set", "slope=" + form]), "exact slope")
            t, q = [], []
            for b in r.blocks:
                if b.time < 0.5 - 1e-9:
                    continue
                h, u, dhdx = o.middle(b)
                sf = math.sin(theta) - math.cos(theta) * dhdx
                t.append(b.time)
                q.append(u / o.ph.hb_plane_flow_velocity(h, sf, tau, gamma_r, 1.0, o.DRHO))
            ax.plot(t, q, mark + ("-" if form == "small" else ""), ms=3, lw=0.6,
                    color="C%d" % k, mfc="none" if form == "small" else None,
                    label="%g°, slope=%s" % (deg, form))
    ax.axhline(1, color="k", lw=0.8)
    ax.set_yscale("log")
    ax.set_yticks([1, 1.01, 1.07, 1.3])
    ax.set_yticklabels(["1", "1.01", "1.07", "1.3"])
    ax.minorticks_off()
    ax.set_xlabel("Time (min)")
    ax.set_ylabel("Middle velocity / plane flow under sinθ")
    ax.set_title("Bingham layer 3 h_c deep: exact slope against the small-slope form", fontsize=9)
    ax.legend(fontsize=7, ncol=3)
    return fig


def drag_surface(exe, plt):
    slope, tau, gamma_r = 0.2, 300.0, 6.0
    bed = [(-100, 100 * slope), (40000, -40000 * slope)]
    fig, ax = plt.subplots(figsize=(6.3, 3.6), constrained_layout=True)
    for k, cf in enumerate((0.003, 0.01, 0.03)):
        case = o.Case(bed=bed, InitLen=20000, Dmax=1, GammaR=gamma_r, TauY=tau, Nodes=81,
                      EndTime=3, WriteOutPeriod=0.1)
        r = ran(o.run(exe, case, "implicit", ["--set", "drag_surface=%g" % cf]), "drag_surface")
        t, u, terminal, free = [], [], [], []
        for b in r.blocks[1:]:
            h, ub, dhdx = o.middle(b)
            t.append(b.time)
            u.append(ub)
            terminal.append(o.surface_friction_plane_flow(h, slope - dhdx, tau, gamma_r, 1.0, cf))
            free.append(o.ph.hb_plane_flow_velocity(h, slope - dhdx, tau, gamma_r, 1.0, o.DRHO))
        ax.plot(t, u, "o", ms=3, color="C%d" % k, label="run, C_f %g" % cf)
        ax.plot(t, terminal, color="C%d" % k, lw=1, label="terminal velocity, C_f %g" % cf)
        if k == 0:
            ax.plot(t, free, "--", color="k", lw=0.8, label="plane flow without friction")
    ax.axvline(1, color="0.7", lw=0.8, ls=":")
    ax.set_xlabel("Time (min)")
    ax.set_ylabel("Middle velocity (m/s)")
    ax.set_title("Skin friction on the surface: Bingham layer 1 m deep on a gradient 0.2",
                 fontsize=9)
    ax.legend(fontsize=7, ncol=2)
    return fig


def front_drag(exe, plt):
    slope = 0.1
    bed = [(-100, 100 * slope), (40000, -40000 * slope)]
    cases = ((1.0, 0.0, 1e-9), (0.5, 0.0, 2.0), (1.0, 5.0, 1e-9))
    fig, axes = plt.subplots(1, 3, figsize=(9, 3.3), constrained_layout=True, sharey=True)
    for ax, (cd, cm, deg) in zip(axes, cases):
        case = o.Case(bed=bed, InitLen=200, Dmax=5, Nodes=41, EndTime=2, WriteOutPeriod=0.01,
                      ArtVisc=1e-6)
        r, rows = o.layer_momentum_under_front_drag(exe, case, cd, cm, deg)
        ran(r, "front drag")
        t = [row[0] for row in rows]
        ax.plot(t[::5], [row[1] for row in rows][::5], "o", ms=2.5, color="k", label="run")
        ax.plot(t, [row[2] for row in rows], color="C0", label="block ODE")
        ax.plot(t, [row[3] for row in rows], "--", color="C1", label="block without drag")
        if cm:
            ax.plot(t, [row[4] for row in rows], ":", color="C2", label="block without added mass")
        ax.set_title("C_D %g, C_m %g, %s" % (cd, cm, "%g°" % deg if deg > 1e-6 else "frictionless"),
                     fontsize=9)
        ax.set_xlabel("Time (min)")
        ax.legend(fontsize=7)
    axes[0].set_ylabel("Centre-of-mass velocity (m/s)")
    return fig


def savage_hutter(exe, plt):
    slope, deg, lam, nodes = 0.5, 20, 0.0, 41
    length, height = 100.0, 2.0
    bed = [(-100, 100 * slope), (40000, -40000 * slope)]
    case = o.Case(bed=bed, InitLen=length, Dmax=height, Nodes=nodes, EndTime=1, WriteOutPeriod=0.05)
    r = ran(o.run(exe, case, "implicit", ["--set", "basal=coulomb", "friction_deg=%g" % deg,
                                          "pore_pressure_ratio=%g" % lam]), "Savage-Hutter")
    drive = GP * (slope - math.tan(math.radians(deg)) * (1 - lam))
    k_act = o.savage_hutter_earth_pressure(35, deg)
    fig, (a, b) = plt.subplots(1, 2, figsize=(8, 3.4), constrained_layout=True)
    t = [blk.time for blk in r.blocks]
    fine = [i / 100 for i in range(1, 101)]
    for k, beta, style, label in ((1.0, GP, "-", "solution, k = 1"),
                                  (k_act, k_act * GP, "--", "solution, active k = %.2f" % k_act)):
        ends = [o.savage_hutter_cap(x * 60, length / 2, height, drive, beta) for x in fine]
        a.plot(fine, [e[0] for e in ends], style, color="C0", lw=1, label="tail, " + label)
        a.plot(fine, [e[1] for e in ends], style, color="C1", lw=1, label="front, " + label)
        b.plot(fine, [e[1] - e[0] for e in ends], style, color="C2", lw=1, label=label)
    a.plot(t, [blk.x[0] for blk in r.blocks], "o", ms=3, color="C0", label="run: tail")
    a.plot(t, [blk.x[-1] for blk in r.blocks], "o", ms=3, color="C1", label="run: front")
    b.plot(t, [blk.x[-1] - blk.x[0] for blk in r.blocks], "o", ms=3, color="k", label="run")
    a.set_xlabel("Time (min)")
    a.set_ylabel("Position (m)")
    a.set_title("Granular cap, gradient 0.5, 20°, 41 nodes", fontsize=9)
    a.legend(fontsize=6.5)
    b.set_xlabel("Time (min)")
    b.set_ylabel("Cap length (m)")
    b.set_title("Length: the model's k = 1 against active k", fontsize=9)
    b.legend(fontsize=7)
    return fig


FIGURES = {"voellmy": voellmy, "coulomb": coulomb, "exact-slope": exact_slope,
           "drag-surface": drag_surface, "front-drag": front_drag, "savage-hutter": savage_hutter}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--batch", default=os.path.join(ROOT, "build", "dorv-batch"))
    ap.add_argument("--out-dir", default=os.path.join(ROOT, "docs", "figures", "validation-options"))
    ap.add_argument("figures", nargs="*", metavar="FIGURE", help=", ".join(FIGURES))
    args = ap.parse_args(argv)
    for name in args.figures:
        if name not in FIGURES:
            ap.error("no figure %r (%s)" % (name, ", ".join(FIGURES)))
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    os.makedirs(args.out_dir, exist_ok=True)
    for name in args.figures or list(FIGURES):
        fig = FIGURES[name](args.batch, plt)
        path = os.path.join(args.out_dir, name + ".png")
        fig.savefig(path, dpi=110)
        plt.close(fig)
        print(path)


if __name__ == "__main__":
    main()
