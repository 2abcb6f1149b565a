"""Whole runs of dorv-batch with the implicit scheme's physics options (--set), each held to a
closed form. Usage: options.py DORV_BATCH CHECK... (or --list). Each check prints what it
measured; the tolerances are the ones the model is held to."""
import csv
import json
import math
import os
import subprocess
import tempfile

from sheets import Case, read_output_sheet, run, run_checks, write_case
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


def surface_friction_plane_flow(h, sf, tau_y, gamma_r, n, cf):
    """Mean velocity of steady uniform flow of a Herschel-Bulkley layer whose upper surface the
    ambient fluid resists with tau_s = rho_a cf U_p^2 / 2 (docs/model.md): the surface stress
    takes tau_s off the shear stress at every depth, so the plug is hp = (tau_y + tau_s) /
    (drho g Sf) and the sheared layer beneath shears as without it. U_p is the root of
    U_p = n/(n+1) (drho g Sf / k)^(1/n) hs^((n+1)/n), hs = h - hp(U_p), found by bisection
    (the right side falls as U_p grows)."""
    k = tau_y / gamma_r ** n

    def plug(up):
        hp = (tau_y + 0.5 * RHO_AMBIENT * cf * up * up) / (DRHO * GRAVITY * sf)
        hs = max(h - hp, 0.0)
        return n / (n + 1) * (DRHO * GRAVITY * sf / k) ** (1 / n) * hs ** ((n + 1) / n), hs

    lo, hi = 0.0, plug(0.0)[0]
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if mid < plug(mid)[0]:
            lo = mid
        else:
            hi = mid
    up = 0.5 * (lo + hi)
    hs = plug(up)[1]
    return up * (1 - n / (2 * n + 1) * hs / h)


def surface_friction_layer_flows_at_its_terminal_velocity(exe):
    """The middle of a long Bingham layer on a uniform slope whose upper surface the ambient
    fluid resists (drag_surface) moves at the terminal velocity of plane flow with that surface
    stress for its thickness and surface gradient, within 0.5 %, from the first minute on, for
    skin-friction coefficients from 0.003 to 0.03. Without the friction it would run faster by
    more than the tolerance."""
    slope, tau, gamma_r = 0.2, 300.0, 6.0
    bed = [(-100, 100 * slope), (40000, -40000 * slope)]
    for n, cf in ((1.0, 0.003), (1.0, 0.01), (1.0, 0.03)):
        case = Case(bed=bed, InitLen=20000, Dmax=1, GammaR=gamma_r, TauY=tau, HBExp=n, Nodes=81,
                    EndTime=3, WriteOutPeriod=0.25)
        r = run(exe, case, "implicit", ["--set", "drag_surface=%g" % cf])
        name = "n %g, C_f %g" % (n, cf)
        check(r.exit == 0 and len(r.blocks) > 8, "%s: exit %d (%s)" % (name, r.exit, r.stderr.strip()))
        misfits, slowed = [], []
        for b in r.blocks:
            if b.time < 1 - 1e-9:
                continue
            h, u, dhdx = middle(b)
            terminal = surface_friction_plane_flow(h, slope - dhdx, tau, gamma_r, n, cf)
            free = ph.hb_plane_flow_velocity(h, slope - dhdx, tau, gamma_r, n, DRHO)
            misfits.append(u / terminal - 1)
            slowed.append(terminal / free - 1)
            check(abs(u / terminal - 1) < 5e-3, "%s, %.2f min: middle %.5f m/s, terminal %.5f m/s"
                  % (name, b.time, u, terminal))
            check(free / terminal - 1 > 5e-3, "%s, %.2f min: the friction slows the layer by %.3f %% only"
                  % (name, b.time, 100 * (1 - terminal / free)))
        if misfits:
            print("%s: middle within %+.3f to %+.3f %% of the terminal velocity from 1 to 3 min "
                  "(the friction takes %.1f %% off plane flow)"
                  % (name, 100 * min(misfits), 100 * max(misfits), -100 * min(slowed)))


def layer_momentum_under_front_drag(exe, case, cd, cm, deg):
    """The run's momentum per unit mass (its centre of mass's velocity) at each block, beside
    that of a block of the layer's mass driven by g' (S - tan(deg)), S the bed's gradient under
    each node weighted by the node's mass (half of each cell beside it), and held by the front's
    drag rho_a C_D U_f^2 h_f / 2 and the added mass's reaction C_m rho_a h_f^2 dU_f/dt, their
    U_f and h_f the run's front (h_f the front cell's volume over its length), integrated
    between the blocks; the same block without the drag's and the added mass's terms, each.
    The blocks' rows are (time, run, block, block without drag, block without added mass)."""
    options = ["--set", "basal=coulomb", "friction_deg=%g" % deg, "drag_front=%g" % cd]
    r = run(exe, case, "implicit", options + (["added_mass=%g" % cm] if cm else []))
    volumes = ph.cell_volumes(case.InitLen, case.Dmax, case.Nodes - 1)
    mass = sum(volumes)
    nodes = [0.5 * a + 0.5 * b for a, b in zip([0.0] + volumes, volumes + [0.0])]
    gp, friction = GRAVITY * DRHO / RHO_MUD, math.tan(math.radians(deg))

    def gradient(x):
        k = 0
        while k + 2 < len(case.bed) and x >= case.bed[k + 1][0]:
            k += 1
        (x0, z0), (x1, z1) = case.bed[k], case.bed[k + 1]
        return (z0 - z1) / (x1 - x0)

    def driving(b):
        return gp * (sum(m * gradient(x) for m, x in zip(nodes, b.x)) / mass - friction)

    ratio = RHO_AMBIENT / RHO_MUD
    rows, prev = [], None
    for b in r.blocks:
        ucm = sum(v * (b.velocity[j] + b.velocity[j + 1]) / 2 for j, v in enumerate(volumes)) / mass
        uf, hf = b.velocity[-1], volumes[-1] / (b.x[-1] - b.x[-2])
        if prev is None:
            blocks = [ucm, ucm, ucm]
        else:
            t0, uf0, hf0, drive0 = prev
            dt = (b.time - t0) * 60
            drive = 0.5 * (drive0 + driving(b))
            # The forces vary smoothly between the blocks: the midpoint of the interval.
            u, h = 0.5 * (uf0 + uf), 0.5 * (hf0 + hf)
            drag = 0.5 * ratio * cd * u * u * h * dt / mass
            reaction = cm * ratio * h * h * (uf - uf0) / mass
            blocks = [blocks[0] + drive * dt - drag - reaction, blocks[1] + drive * dt,
                      blocks[2] + drive * dt - drag]
        prev = (b.time, uf, hf, driving(b))
        rows.append((b.time, ucm) + tuple(blocks))
    return r, rows


def front_drag_takes_the_momentum_of_a_block(exe):
    """A layer sliding down a uniform slope under the Coulomb law, frictionless in the limit,
    whose front the ambient fluid's pressure drag (drag_front) holds back, keeps the momentum of
    a block of its mass under the same gravity, friction, drag and, with added_mass, the
    reaction of the fluid its front carries along, within 0.5 % from 1 to 2 min, though the drag
    piles its head up to twice the layer's thickness; without the drag's term, or the added
    mass's, the block would be off by more than the tolerance. The smoothing of the velocities
    does not keep momentum where the head's thickness curves (docs/model.md): ArtVisc is made
    negligible here, and its share at the default 0.005 is printed."""
    slope = 0.1
    bed = [(-100, 100 * slope), (40000, -40000 * slope)]
    for cd, cm, deg in ((1.0, 0.0, 1e-9), (0.5, 0.0, 2.0), (1.0, 5.0, 1e-9)):
        name = "C_D %g, C_m %g, %g deg" % (cd, cm, deg)
        for art in (1e-6, 0.005):
            case = Case(bed=bed, InitLen=200, Dmax=5, Nodes=41, EndTime=2, WriteOutPeriod=0.01,
                        ArtVisc=art)
            r, rows = layer_momentum_under_front_drag(exe, case, cd, cm, deg)
            check(r.exit == 0 and len(rows) > 190, "%s: exit %d (%s)" % (name, r.exit, r.stderr.strip()))
            late = [row for row in rows if row[0] >= 1 - 1e-9]
            if not late:
                continue
            misfit = [row[1] / row[2] - 1 for row in late]
            if art > 1e-3:
                print("%s, ArtVisc %g: the smoothing takes %+.2f to %+.2f %% off the block's momentum"
                      % (name, art, 100 * min(misfit), 100 * max(misfit)))
                continue
            check(max(map(abs, misfit)) < 5e-3, "%s: run %+.3f to %+.3f %% of the block"
                  % (name, 100 * min(misfit), 100 * max(misfit)))
            undragged = min(row[3] / row[1] - 1 for row in late)
            check(undragged > 5e-3, "%s: the drag slows the layer by %.3f %% only" % (name, 100 * undragged))
            inert = max(abs(row[4] / row[1] - 1) for row in late)
            if cm:
                check(inert > 5e-3, "%s: the added mass changes the block by %.3f %% only" % (name, 100 * inert))
            head = max(ph_volume / (b.x[-1] - b.x[-2]) for b in r.blocks
                       for ph_volume in [ph.cell_volumes(case.InitLen, case.Dmax, case.Nodes - 1)[-1]])
            print("%s: momentum within %+.3f to %+.3f %% of the block's from 1 to 2 min; without the "
                  "drag's term the block runs %.1f %% ahead%s; the front cell up to %.2f m thick"
                  % (name, 100 * min(misfit), 100 * max(misfit), 100 * undragged,
                     ", without the added mass's %.1f %% off" % (100 * inert) if cm else "", head))




def front_drag_alone_slows_a_layer_on_level_ground(exe):
    """A layer that slides without friction down a gradient of 0.1 onto level ground, where
    nothing but the front's drag slows it, keeps the momentum of a block of its mass under the
    gravity of the bed beneath it and that drag, within 0.5 % of the greatest speed it reached,
    from 1 to 3 min, while the drag takes most of that speed off."""
    slope = 0.1
    bed = [(-100, 100 * slope), (300, -300 * slope), (40000, -300 * slope)]
    case = Case(bed=bed, InitLen=200, Dmax=5, Nodes=41, EndTime=3, WriteOutPeriod=0.01, ArtVisc=1e-6)
    r, rows = layer_momentum_under_front_drag(exe, case, 1.0, 0.0, 1e-9)
    check(r.exit == 0 and len(rows) > 290, "exit %d (%s)" % (r.exit, r.stderr.strip()))
    late = [row for row in rows if row[0] >= 1 - 1e-9]
    if not late:
        return
    fastest = max(row[1] for row in rows)
    misfit = [(row[1] - row[2]) / fastest for row in late]
    check(max(map(abs, misfit)) < 5e-3, "run %+.3f to %+.3f %% of the greatest speed off the block"
          % (100 * min(misfit), 100 * max(misfit)))
    check(rows[-1][1] < 0.5 * fastest, "the layer slowed from %.3f to %.3f m/s only" % (fastest, rows[-1][1]))
    print("C_D 1 onto level ground: momentum within %+.3f to %+.3f %% of the greatest speed off the "
          "block's from 1 to 3 min (%+.2f %% of the block's at 3 min); the centre of mass slowed "
          "from %.2f to %.2f m/s"
          % (100 * min(misfit), 100 * max(misfit), 100 * (rows[-1][1] / rows[-1][2] - 1), fastest,
             rows[-1][1]))


def savage_hutter_cap(t, half_length, height, drive, beta):
    """Tail and front of the Savage-Hutter similarity solution, released from rest: a parabolic
    cap h = H (1 - xi^2), xi = (x - x_c) / L, with u linear in xi, whose centre accelerates at
    `drive` = g' (S - mu (1 - lambda)) and whose half length L grows as L'' = 2 beta H L0 / L^2
    (the volume 4 H L / 3 kept), beta = k g' cos(theta) the pressure's factor. With L = L0 y the
    energy integral gives t = sqrt(L0^3 / (4 beta H0 L0)) (sqrt(y (y - 1)) + acosh(sqrt(y))),
    inverted here by bisection. Positions from the initial tail."""
    scale = math.sqrt(half_length ** 3 / (4 * beta * height * half_length))
    time = lambda y: scale * (math.sqrt(y * (y - 1)) + math.acosh(math.sqrt(y)))
    lo, hi = 1.0, 2.0
    while time(hi) < t:
        hi *= 2
    for _ in range(100):
        mid = 0.5 * (lo + hi)
        lo, hi = (mid, hi) if time(mid) < t else (lo, mid)
    length = half_length * 0.5 * (lo + hi)
    centre = half_length + 0.5 * drive * t * t
    return centre - length, centre + length


def savage_hutter_earth_pressure(phi_deg, delta_deg):
    """Savage and Hutter's active earth-pressure coefficient of a spreading mass, internal
    friction angle phi, bed friction angle delta."""
    c2 = math.cos(math.radians(phi_deg)) ** 2
    return 2 / c2 * (1 - math.sqrt(1 - c2 / math.cos(math.radians(delta_deg)) ** 2)) - 1


def granular_cap_spreads_as_the_savage_hutter_solution(exe):
    """A parabolic mass released on a uniform slope under the Coulomb law is the Savage-Hutter
    granular cap: its tail and front follow the similarity solution within 2 % of the cap's
    length from 0.1 to 1 min, with the model's hydrostatic pressure, the earth-pressure
    coefficient k = 1 (small slopes: sin -> S, cos -> 1). The whole mass moves downslope from
    the start (S - mu (1 - lambda) above the cap's 4 Dmax / InitLen), so one friction acts on it
    all, as the solution takes. What Savage and Hutter's active k for an internal friction
    angle of 35 degrees would give is printed beside it."""
    for slope, deg, lam, nodes in ((0.5, 20, 0.0, 41), (0.4, 15, 0.2, 81), (0.5, 20, 0.0, 21)):
        length, height = 100.0, 2.0
        bed = [(-100, 100 * slope), (40000, -40000 * slope)]
        case = Case(bed=bed, InitLen=length, Dmax=height, Nodes=nodes, EndTime=1, WriteOutPeriod=0.05)
        r = run(exe, case, "implicit", ["--set", "basal=coulomb", "friction_deg=%g" % deg,
                                        "pore_pressure_ratio=%g" % lam])
        name = "slope %g, %g deg, lambda %g, %d nodes" % (slope, deg, lam, nodes)
        check(r.exit == 0 and len(r.blocks) > 18, "%s: exit %d (%s)" % (name, r.exit, r.stderr.strip()))
        gp = GRAVITY * DRHO / RHO_MUD
        drive = gp * (slope - math.tan(math.radians(deg)) * (1 - lam))
        k_act = savage_hutter_earth_pressure(35, deg)
        misfits, actives = [], []
        for b in r.blocks:
            if b.time < 0.1 - 1e-9:
                continue
            t = b.time * 60
            tail, front = savage_hutter_cap(t, length / 2, height, drive, gp)
            cap = front - tail
            for got, want in ((b.x[0], tail), (b.x[-1], front)):
                misfits.append((got - want) / cap)
                check(abs(got - want) < 0.02 * cap, "%s, %.2f min: %.3f m, the solution's %.3f m"
                      % (name, b.time, got, want))
            a_tail, a_front = savage_hutter_cap(t, length / 2, height, drive, k_act * gp)
            actives.append((b.x[-1] - b.x[0]) / (a_front - a_tail) - 1)
        if misfits:
            print("%s: tail and front within %+.3f to %+.3f %% of the cap's length of the k = 1 "
                  "solution from 0.1 to 1 min; the cap is %+.1f %% longer at 1 min than with k = %.2f "
                  "(active, internal friction 35 deg)"
                  % (name, 100 * min(misfits), 100 * max(misfits), 100 * actives[-1], k_act))


def run_with_cells(exe, case, options):
    """The run with --tidy, and its cells.csv as rows of numbers by column name, keyed by
    (nominal time, cell); the last block of a time wins (a run's end repeats its last row)."""
    with tempfile.TemporaryDirectory() as folder:
        param = write_case(folder, case)
        args = [exe, "--param", param, "--quiet", "--scheme", "implicit", "--tidy"] + list(options)
        p = subprocess.run(args, capture_output=True, text=True)
        blocks, cells = [], {}
        if p.returncode == 0:
            blocks, _ = read_output_sheet(os.path.join(folder, "outfile.csv"), case.Nodes)
            with open(os.path.join(folder, "cells.csv"), encoding="utf-8") as f:
                for row in csv.DictReader(f):
                    cells[(round(float(row["nominal_time_min"]), 9), int(row["cell"]))] = \
                        {k: float(v) for k, v in row.items()}
            with open(os.path.join(folder, "run.json"), encoding="utf-8") as f:
                info = json.load(f)
        else:
            info = {}
    return p, blocks, cells, info


def softened_plane_flow(h, sf, tau_y, tau_intact, gamma_r, n):
    """Plug and mean velocity of steady uniform flow of a mud remoulded to the yield strength
    tau_y whose consistency k = tau_intact / gamma_r^n is the intact law's (docs/model.md):
    the plane-flow closed form with the plug hp = tau_y / (drho g Sf) and k."""
    hp = ph.plug_thickness(tau_y, DRHO, sf)
    if hp >= h:
        return 0.0, 0.0
    hs = h - hp
    k = tau_intact / gamma_r ** n
    plug = n / (n + 1) * (DRHO * GRAVITY * sf / k) ** (1 / n) * hs ** ((n + 1) / n)
    return plug, plug * (1 - n / (2 * n + 1) * hs / h)


def remoulding_held_layer_never_strains(exe):
    """A layer that its intact yield strength holds on the slope (0.9 h_c) never moves, however
    weak its remoulded strength (here 1 % of it, under which it would flow): the run ends at
    rest and every cell of every block keeps a strain of exactly 0 and its intact strength."""
    slope, tau = 0.1, 1000.0
    h_c = ph.plug_thickness(tau, DRHO, slope)
    case = Case(bed=[(-100, 10), (40000, -4000)], InitLen=4000, Dmax=0.9 * h_c, GammaR=0.1,
                TauY=tau, Nodes=81, EndTime=10, WriteOutPeriod=1)
    p, _, cells, info = run_with_cells(exe, case, ["--set", "tau_y_remoulded=10", "remould_strain=0.1"])
    check(p.returncode == 0 and info.get("stop_reason") == "at_rest",
          "held layer: exit %d, stop reason %r (%s)" % (p.returncode, info.get("stop_reason"), p.stderr.strip()))
    strained = [k for k, c in cells.items() if c["strain"] != 0 or c["yield_strength_pa"] != tau]
    check(cells and not strained, "held layer: %d of %d cell rows strained or softened" % (len(strained), len(cells)))
    print("held layer 0.9 h_c: %s at %.4f min; %d cell rows, none strained"
          % (info.get("stop_reason"), info.get("stop_time_min", -1), len(cells)))


def remoulding_layer_softens_to_plane_flow_of_its_remoulded_strength(exe):
    """The middle of a long layer 1.5 critical thicknesses of its intact strength deep starts,
    strains and softens. At every block it moves at the plane-flow velocity of the strength its
    strain has left it, within 1 %; its strain follows the exponential law's: the integral of
    dGamma/dt = U_p(tau_y(Gamma)) / h, U_p the plug velocity of that plane flow at the middle's
    thickness and surface gradient, within 3 % from the first minute (the layer lags the
    quasi-steady flow while it speeds up); and once strained ten strain scales it moves at the
    plane-flow velocity of the remoulded strength, within 1 %."""
    slope, tau, gamma_r = 0.1, 1000.0, 0.1
    h_c = ph.plug_thickness(tau, DRHO, slope)
    nodes = 161
    m = (nodes - 1) // 2  # the middle node, zero-based; cells m and m + 1 (one-based) meet there
    for n, tau_r, scale, end in ((1.0, 300.0, 1.0, 10), (0.5, 100.0, 2.0, 12), (1.0, 0.0, 2.0, 10)):
        case = Case(bed=[(-100, 10), (40000, -4000)], InitLen=4000, Dmax=1.5 * h_c, GammaR=gamma_r,
                    TauY=tau, HBExp=n, Nodes=nodes, EndTime=end, WriteOutPeriod=0.5)
        p, blocks, cells, _ = run_with_cells(exe, case, ["--set", "tau_y_remoulded=%g" % tau_r,
                                                          "remould_strain=%g" % scale])
        name = "n %g, tau_y,r %g Pa, Gamma_r %g" % (n, tau_r, scale)
        check(p.returncode == 0 and len(blocks) > 2 * end, "%s: exit %d (%s)" % (name, p.returncode, p.stderr.strip()))
        law = lambda g: tau_r + (tau - tau_r) * math.exp(-g / scale)
        strain_ode, t_ode = 0.0, 0.0
        now_misfits, strain_misfits, final = [], [], None
        for b in blocks[1:]:
            h, u, dhdx = middle(b)
            sf = slope - dhdx
            # The exponential law's strain, integrated (RK4) at this block's thickness and gradient.
            dt = 0.5
            rate = lambda g: softened_plane_flow(h, sf, law(g), tau, gamma_r, n)[0] / h
            while t_ode < b.time * 60 - 1e-9:
                k1 = rate(strain_ode)
                k2 = rate(strain_ode + dt / 2 * k1)
                k3 = rate(strain_ode + dt / 2 * k2)
                k4 = rate(strain_ode + dt * k3)
                strain_ode += dt / 6 * (k1 + 2 * k2 + 2 * k3 + k4)
                t_ode += dt
            key = round(b.time, 9)
            pair = [cells.get((key, j)) for j in (m, m + 1)]
            if None in pair:
                continue
            strain = (pair[0]["strain"] + pair[1]["strain"]) / 2
            tau_now = (pair[0]["yield_strength_pa"] + pair[1]["yield_strength_pa"]) / 2
            now = softened_plane_flow(h, sf, tau_now, tau, gamma_r, n)[1]
            now_misfits.append(u / now - 1)
            check(abs(u / now - 1) < 0.01, "%s, %.1f min: middle %.5f m/s, plane flow at %.1f Pa %.5f m/s"
                  % (name, b.time, u, tau_now, now))
            if b.time >= 1 - 1e-9:
                strain_misfits.append(strain / strain_ode - 1)
                check(abs(strain / strain_ode - 1) < 0.03, "%s, %.1f min: strain %.4f, the law's %.4f"
                      % (name, b.time, strain, strain_ode))
            if strain > 10 * scale:
                final = (b.time, strain, u / softened_plane_flow(h, sf, tau_r, tau, gamma_r, n)[1] - 1)
        check(final is not None and abs(final[2]) < 0.01, "%s: remoulded plane flow %r" % (name, final))
        if now_misfits and strain_misfits and final:
            print("%s: middle %+.2f to %+.2f %% of plane flow at its strength; strain %+.2f to %+.2f %% "
                  "of the law's from 1 min; at %.1f min (strain %.1f) %+.3f %% of plane flow at tau_y,r"
                  % (name, 100 * min(now_misfits), 100 * max(now_misfits), 100 * min(strain_misfits),
                     100 * max(strain_misfits), final[0], final[1], 100 * final[2]))


CHECKS = {f.__name__: f for f in (
    voellmy_layer_flows_at_its_steady_velocity, coulomb_mass_stops_where_its_energy_is_spent,
    exact_slope_layer_flows_as_plane_flow,
    surface_friction_layer_flows_at_its_terminal_velocity,
    front_drag_takes_the_momentum_of_a_block, front_drag_alone_slows_a_layer_on_level_ground,
    granular_cap_spreads_as_the_savage_hutter_solution,
    remoulding_held_layer_never_strains,
    remoulding_layer_softens_to_plane_flow_of_its_remoulded_strength)}

if __name__ == "__main__":
    run_checks(CHECKS, failures)
