#!/usr/bin/python3
"""The DORV runs of docs/validation.md's table of published cases, with what they give.

  scripts/published_cases.py [--batch build/dorv-batch]

The USGS flume as a Coulomb mass (10 m3 over its 2 m width, released at the top of its 95 m at
31 degrees onto a level runout), with both slope forms and three pore-pressure ratios; and a
quick clay remoulding from 3000 to 100 Pa on the bed of the hydroplaning checks, beside the same
mud intact and remoulded throughout. Prints one line per run.
"""

import argparse
import math
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "validation"))
sys.argv, argv = sys.argv[:1], sys.argv[1:]  # the check script reads no arguments on import
import options as o  # noqa: E402


def flume(exe):
    theta = math.radians(31)
    foot, drop = 95 * math.cos(theta), 95 * math.sin(theta)
    bed = [(-10, 10 * math.tan(theta)), (foot, -drop), (foot + 200, -drop)]
    # About 5 m2 a metre of width (2/3 of length by depth), 5.1 m long: 6 m along the slope.
    length = 5.1
    depth = 1.47
    for form in ("exact", "small"):
        for deg, lam in ((30, 0), (30, 0.5), (30, 0.8), (25, 0.5)):
            case = o.Case(bed=bed, InitLen=length, Dmax=depth, GammaR=1, TauY=100, Nodes=41,
                          EndTime=1, WriteOutPeriod=0.05)
            r = o.run(exe, case, "implicit", ["--set", "basal=coulomb", "friction_deg=%g" % deg,
                                              "pore_pressure_ratio=%g" % lam, "slope=" + form,
                                              "--tidy", "--step", "auto", "--until-rest", "5"])
            j = r.run_json or {}
            if r.exit != 0 or not j.get("mass_travel_m"):
                sys.exit("published_cases.py: flume: exit %d: %s" % (r.exit, r.stderr.strip()))
            mu = math.tan(math.radians(deg)) * (1 - lam)
            ratio = j["mass_drop_m"] / j["mass_travel_m"]
            print("flume, slope=%s, %g deg, lambda %g: %s at %.3f min, front %.1f m beyond the "
                  "foot, greatest front speed %.2f m/s; drop over travel %.4f, mu (1 - lambda) "
                  "%.4f (%+.1f %%)"
                  % (form, deg, lam, j["stop_reason"], j["stop_time_min"], j["front_m"] - foot,
                     j["max_front_velocity_ms"], ratio, mu, 100 * (ratio / mu - 1)))


def quick_clay(exe):
    for name, tau, options in (("intact 3000 Pa", 3000, []), ("remoulded 100 Pa", 100, []),
                               ("softening 3000 to 100 Pa, Gamma_r 1", 3000,
                                ["--set", "tau_y_remoulded=100", "remould_strain=1"]),
                               ("softening 3000 to 100 Pa, Gamma_r 10", 3000,
                                ["--set", "tau_y_remoulded=100", "remould_strain=10"])):
        case = o.Case(bed=o.RUNOUT_BED, InitLen=100, Dmax=10, GammaR=5, HBExp=0.5, TauY=tau,
                      Nodes=41, EndTime=10, WriteOutPeriod=1)
        r = o.run(exe, case, "implicit", ["--tidy", "--until-rest", "30"] + options)
        j = r.run_json or {}
        if r.exit != 0 or "runout_m" not in j:
            sys.exit("published_cases.py: quick clay: exit %d: %s" % (r.exit, r.stderr.strip()))
        print("quick clay, %s: %s at %.2f min, runout %.1f m, deposit %.1f m, greatest front "
              "speed %.2f m/s" % (name, j["stop_reason"], j["stop_time_min"], j["runout_m"],
                                  j["deposit_length_m"], j["max_front_velocity_ms"]))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--batch", default=os.path.join(ROOT, "build", "dorv-batch"))
    args = ap.parse_args(argv)
    flume(args.batch)
    quick_clay(args.batch)


if __name__ == "__main__":
    main()
