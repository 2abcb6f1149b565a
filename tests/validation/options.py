"""Whole runs of dorv-batch with the implicit scheme's physics options (--set), each held to a
closed form. Usage: options.py DORV_BATCH CHECK... (or --list). Each check prints what it
measured; the tolerances are the ones the model is held to."""
import math
import sys

from sheets import Case, run
import physics as ph

RHO_MUD, RHO_AMBIENT = 1600.0, 1000.0
DRHO = RHO_MUD - RHO_AMBIENT
GRAVITY = 9.81

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
        print("  FAIL", message)


def middle(block):
    """Thickness, velocity and thickness gradient at the middle node of a block."""
    m = (len(block.x) - 1) // 2
    dhdx = (block.depth[m + 1] - block.depth[m - 1]) / (block.x[m + 1] - block.x[m - 1])
    return block.depth[m], block.velocity[m], dhdx


def voellmy_layer_flows_at_its_steady_velocity(exe):
    """The middle of a long layer on a uniform slope with the Voellmy basal law moves at the
    steady velocity sqrt(xi h (g'/g) (sin - mu (1 - lambda) cos)) for its thickness and surface
    gradient, within 0.5 %, once it has had a minute to reach it: with the small-slope and the
    exact forms, and with pore pressure."""
    slope = 0.1
    bed = [(-100, 10), (20000, -2000)]
    for form, deg, lam, xi in (("small", 3, 0, 100), ("exact", 3, 0, 100), ("small", 8, 0.5, 100)):
        case = Case(bed=bed, InitLen=2000, Dmax=5, GammaR=0.1, TauY=1000, Nodes=81, EndTime=3,
                    WriteOutPeriod=0.25)
        r = run(exe, case, "implicit", ["--set", "basal=voellmy", "friction_deg=%g" % deg,
                                        "pore_pressure_ratio=%g" % lam, "voellmy_xi=%g" % xi,
                                        "slope=" + form])
        name = "%s slope, %g deg, lambda %g, xi %g" % (form, deg, lam, xi)
        check(r.exit == 0 and len(r.blocks) > 8, "%s: exit %d (%s)" % (name, r.exit, r.stderr.strip()))
        theta = math.atan(slope)
        sin, cos = (math.sin(theta), math.cos(theta)) if form == "exact" else (slope, 1.0)
        mu = math.tan(math.radians(deg)) * (1 - lam)
        misfits = []
        for b in r.blocks:
            if b.time < 1 - 1e-9:
                continue
            h, u, dhdx = middle(b)
            steady = math.sqrt(xi * h * DRHO / RHO_MUD * ((sin - cos * dhdx) - mu * cos))
            misfits.append(u / steady - 1)
            check(abs(u / steady - 1) < 5e-3, "%s, %.2f min: middle %.5f m/s, steady %.5f m/s" % (name, b.time, u, steady))
        if misfits:
            print("%s: middle within %+.3f to %+.3f %% of the steady velocity from 1 to 3 min"
                  % (name, 100 * min(misfits), 100 * max(misfits)))


def coulomb_mass_stops_where_its_energy_is_spent(exe):
    """A mass released on a slope steeper than its friction angle runs out onto a level bed and
    stops where the work of friction has taken the potential energy it lost: the drop of its
    centre of mass over its travel is mu (1 - lambda), within 3 %."""
    for slope, deg, lam, nodes in ((0.3, 10, 0, 41), (0.3, 10, 0.3, 41), (0.5, 20, 0.2, 41), (0.3, 10, 0.3, 81)):
        bed = [(-100, 100 * slope), (600, -600 * slope), (6000, -600 * slope)]
        case = Case(bed=bed, InitLen=100, Dmax=10, GammaR=1, TauY=100, Nodes=nodes, EndTime=30, WriteOutPeriod=1)
        r = run(exe, case, "implicit", ["--set", "basal=coulomb", "friction_deg=%g" % deg,
                                        "pore_pressure_ratio=%g" % lam, "--tidy", "--step", "auto"])
        name = "slope %g, %g deg, lambda %g, %d nodes" % (slope, deg, lam, nodes)
        j = r.run_json or {}
        check(r.exit == 0 and j.get("stop_reason") == "at_rest", "%s: exit %d, stop reason %r (%s)"
              % (name, r.exit, j.get("stop_reason"), r.stderr.strip()))
        if not j.get("mass_travel_m"):
            continue
        mu = math.tan(math.radians(deg)) * (1 - lam)
        ratio = j["mass_drop_m"] / j["mass_travel_m"]
        check(abs(ratio / mu - 1) < 0.03, "%s: drop over travel %.5f, mu (1 - lambda) %.5f" % (name, ratio, mu))
        print("%s: at rest at %.3f min, front at %.1f m; drop over travel %.5f, mu (1 - lambda) %.5f (%+.2f %%)"
              % (name, j["stop_time_min"], j["front_m"], ratio, mu, 100 * (ratio / mu - 1)))


def exact_slope_layer_flows_as_plane_flow(exe):
    """With slope=exact the middle of a Bingham layer three critical thicknesses deep moves at
    the plane-flow velocity under the driving stress of sin(theta) (its surface gradient taken
    with cos(theta)), within 0.2 %, at 5, 15 and 30 degrees; with the small-slope form it runs
    faster by what tan(theta) over sin(theta) adds to the stress."""
    tau, gamma_r = 1000.0, 0.1
    for deg in (5, 15, 30):
        theta = math.radians(deg)
        s = math.tan(theta)
        bed = [(-100, 100 * s), (20000, -20000 * s)]
        h_c = ph.plug_thickness(tau, DRHO, math.sin(theta))
        for form in ("exact", "small"):
            case = Case(bed=bed, InitLen=2000, Dmax=3 * h_c, GammaR=gamma_r, TauY=tau, Nodes=41,
                        EndTime=2, WriteOutPeriod=0.1)
            r = run(exe, case, "implicit", ["--set", "slope=" + form])
            misfits = []
            for b in r.blocks:
                if not 0.5 - 1e-9 <= b.time <= 2 + 1e-9:
                    continue
                h, u, dhdx = middle(b)
                sf = math.sin(theta) - math.cos(theta) * dhdx
                misfits.append(u / ph.hb_plane_flow_velocity(h, sf, tau, gamma_r, 1.0, DRHO) - 1)
            check(r.exit == 0 and len(misfits) >= 16, "%g deg, %s: exit %d, %d blocks" % (deg, form, r.exit, len(misfits)))
            if not misfits:
                continue
            if form == "exact":
                check(max(map(abs, misfits)) < 2e-3, "%g deg, exact: middle %+.3f to %+.3f %% of plane flow"
                      % (deg, 100 * min(misfits), 100 * max(misfits)))
            else:
                check(min(misfits) > 0, "%g deg, small: middle %+.3f %% of plane flow" % (deg, 100 * min(misfits)))
            print("%g deg, %s slope: middle %+.3f to %+.3f %% of plane flow under sin(theta)"
                  % (deg, form, 100 * min(misfits), 100 * max(misfits)))


CHECKS = {f.__name__: f for f in (
    voellmy_layer_flows_at_its_steady_velocity, coulomb_mass_stops_where_its_energy_is_spent,
    exact_slope_layer_flows_as_plane_flow)}

if __name__ == "__main__":
    if sys.argv[1:] == ["--list"]:
        print(";".join(CHECKS))
        sys.exit(0)
    exe, names = sys.argv[1], sys.argv[2:] or list(CHECKS)
    for name in names:
        print("== " + name)
        CHECKS[name](exe)
    sys.exit(1 if failures else 0)
