"""Whole runs of dorv-batch held against known physics and against properties that need no
knowledge of the program's formulas. Each check prints what it measured; the tolerances are
those measurements with a margin. Usage: validation.py DORV_BATCH CHECK... (or --list).

Checks named limit_* state how the program behaves today where its scheme falls short of the
physics; they fail when that behaviour changes, so that the report can be brought up to date."""

from sheets import Case, run, run_checks, proposed_step, OUT_OF_GAS, COMPLETE, EXIT_UNSOUND
import physics as ph

RHO_MUD, RHO_AMBIENT = 1600.0, 1000.0
DRHO = RHO_MUD - RHO_AMBIENT

# The example deposit and bed of examples/hb: 100 m of mud, 10 m thick, on a slope that falls
# at 0.1 for its first 500 m and then flattens in steps.
EXAMPLE_BED = [(-200, -150), (0, -170), (500, -220), (1500, -300), (3000, -375), (4000, -395), (5000, -400)]
EXAMPLE = dict(bed=EXAMPLE_BED, InitLen=100, Dmax=10, GammaR=5, HBExp=0.5, TauY=100)

# A long Bingham layer on a uniform slope: 2000 m long, three critical thicknesses deep, so its
# middle flows as uniform plug flow for minutes.
SLOPE = 0.1
UNIFORM_BED = [(-100, 10), (5000, -500)]  # two points: one gradient everywhere
TAU_LAYER = 1000.0
# The critical thickness: a Bingham layer thinner than this is held by its yield stress.
H_C = ph.plug_thickness(TAU_LAYER, DRHO, SLOPE)
LAYER = dict(bed=UNIFORM_BED, InitLen=2000, Dmax=3 * H_C, GammaR=0.1, TauY=TAU_LAYER)

FLAT_BED = [(-1000, 0), (5000, 0)]

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
        print("  FAIL", message)


def expect_status(result, status):
    check(result.exit == 0 and result.status == status,
          "exit %d, last line %r, expected %r (%s)" % (result.exit, result.status, status, result.stderr.strip()))


def middle_section(block, bed_slope):
    """Thickness, velocity and surface gradient at the middle node of a block."""
    m = (len(block.x) - 1) // 2
    dhdx = (block.depth[m + 1] - block.depth[m - 1]) / (block.x[m + 1] - block.x[m - 1])
    return block.depth[m], block.velocity[m], bed_slope - dhdx


# --- the mesh and the volume --------------------------------------------------------------

def every_block_keeps_the_deposits_cell_volumes(exe):
    """Every printed depth is what the initial deposit's cell volumes give over the printed cell
    widths, within what the printed digits of the locations allow: no cell gains or loses mud,
    through the flow and the stop, and together they hold the parabola's volume."""
    for case in (Case(Nodes=21, EndTime=10, WriteOutPeriod=0.5, **EXAMPLE),
                 Case(Nodes=41, EndTime=2, WriteOutPeriod=0.1, **EXAMPLE),
                 Case(Nodes=81, EndTime=2, WriteOutPeriod=0.25, **LAYER)):
        cells = case.Nodes - 1
        volumes = ph.cell_volumes(case.InitLen, case.Dmax, cells)
        expected = ph.midpoint_parabola_volume(case.InitLen, case.Dmax, cells)
        check(abs(sum(volumes) / expected - 1) < 1e-13,
              "%d cells hold %.15g m^2, the midpoint rule %.15g" % (cells, sum(volumes), expected))
        r = run(exe, case)
        check(r.exit == 0 and len(r.blocks) > 5, "run of %d nodes: exit %d, %d blocks" % (case.Nodes, r.exit, len(r.blocks)))
        worst = 0.0
        for b in r.blocks[1:]:
            x = ph.start_of_step(b, case.step())
            widths = [x[j + 1] - x[j] for j in range(cells)]
            predicted = ph.node_depths(x, [v / w for v, w in zip(volumes, widths)])
            for i in range(1, cells):
                ratio = abs(predicted[i - 1] - b.depth[i]) / ph.node_depth_bound(x, volumes, i)
                worst = max(worst, ratio)
                check(ratio <= 1, "%d nodes, %.3f min, node %d: depth %.8f, cell volumes give %.8f"
                      % (case.Nodes, b.time, i + 1, b.depth[i], predicted[i - 1]))
        print("%d nodes: %d cells hold %.6f m^2; largest depth misfit %.2f of the print bound"
              % (case.Nodes, cells, sum(volumes), worst))


# --- energy and resolution ----------------------------------------------------------------

def energy_never_rises(exe):
    """Potential plus kinetic energy falls from block to block, while the example deposit runs
    down its slope and while it comes to a stop."""
    case = Case(Nodes=41, EndTime=10, WriteOutPeriod=0.25, **EXAMPLE)
    r = run(exe, case)
    expect_status(r, OUT_OF_GAS)
    volumes = ph.cell_volumes(case.InitLen, case.Dmax, case.Nodes - 1)
    e = [ph.energy(case, volumes, b) for b in r.blocks]
    drop = e[0] - e[-1]
    rises = [b - a for a, b in zip(e, e[1:])]
    check(drop > 0, "energy rose from %.6g to %.6g J/m" % (e[0], e[-1]))
    check(max(rises) <= 1e-4 * drop, "energy rose by %.3g J/m between two blocks, %.2g of its drop"
          % (max(rises), max(rises) / drop))
    print("energy falls by %.4g J/m over %.2f min; largest change between blocks %+.3g J/m (%+.1e of the drop)"
          % (drop, r.last.time, max(rises), max(rises) / drop))


def front_agrees_between_node_counts(exe):
    """Doubling the nodes of the example deposit hardly moves its front after a minute."""
    fronts = {}
    for nodes in (41, 81):
        r = run(exe, Case(Nodes=nodes, EndTime=1, WriteOutPeriod=1, **EXAMPLE))
        expect_status(r, COMPLETE)
        fronts[nodes] = r.front_at(1.0)[1]
    rel = abs(fronts[81] / fronts[41] - 1)
    check(rel < 5e-4, "front at 1 min: %.4f m with 41 nodes, %.4f m with 81" % (fronts[41], fronts[81]))
    print("front at 1 min: %.4f m (41 nodes), %.4f m (81 nodes), %.1e apart" % (fronts[41], fronts[81], rel))


# --- Bingham plug flow --------------------------------------------------------------------

def bingham_layer_flows_as_buckingham_plug(exe):
    """The middle of a long layer on a uniform slope moves at Buckingham's mean velocity for its
    thickness and surface gradient."""
    for nodes in (41, 81):
        r = run(exe, Case(Nodes=nodes, EndTime=3, WriteOutPeriod=0.1, **LAYER))
        window = [b for b in r.blocks if 0.5 - 1e-9 <= b.time <= 2.0 + 1e-9]
        check(len(window) >= 16, "%d nodes: %d blocks from 0.5 to 2 min" % (nodes, len(window)))
        worst = 0.0
        for b in window:
            h, u, sf = middle_section(b, SLOPE)
            ub = ph.buckingham_velocity(h, sf, LAYER["TauY"], LAYER["GammaR"], DRHO)
            worst = max(worst, abs(u / ub - 1))
            check(abs(u / ub - 1) < 1e-3, "%d nodes, %.2f min: middle velocity %.6f m/s, Buckingham %.6f m/s"
                  % (nodes, b.time, u, ub))
        print("%d nodes: middle velocity within %.2f %% of Buckingham's from 0.5 to 2 min" % (nodes, 100 * worst))


def bingham_layer_stops_at_buckingham_thickness(exe):
    """Where the run ends out of gas, the layer's middle is as thick as Buckingham's relation
    asks for its velocity, and thicker than the critical thickness."""
    for nodes in (41, 81):
        r = run(exe, Case(Nodes=nodes, EndTime=3, WriteOutPeriod=0.1, **LAYER))
        expect_status(r, OUT_OF_GAS)
        h, u, sf = middle_section(r.last, SLOPE)
        hb = ph.buckingham_thickness(u, sf, LAYER["TauY"], LAYER["GammaR"], DRHO)
        check(abs(h / hb - 1) < 1e-3, "%d nodes: middle %.5f m thick at %.6f m/s, Buckingham %.5f m" % (nodes, h, u, hb))
        check(h >= H_C, "%d nodes: middle %.5f m thick, below the critical %.5f m" % (nodes, h, H_C))
        print("%d nodes: stop at %.3f min, middle %.5f m thick (Buckingham %.5f m, %.3f %%), critical %.5f m"
              % (nodes, r.last.time, h, hb, 100 * (h / hb - 1), H_C))


# --- Herschel-Bulkley plane flow ----------------------------------------------------------

# The layer of the Buckingham check with exponents below 1. The reference strain rate falls with
# the exponent, so that the middle moves at 0.14 to 0.30 m/s and stays nearly uniform for the
# two minutes: with 0.1 1/s a layer with n = 0.3 runs at 0.63 m/s and thins within a minute.
PLANE_FLOW = ((1.0, 0.1), (0.7, 0.1), (0.5, 0.05), (0.3, 0.02))  # (HBExp, GammaR)


def plane_flow_blocks(exe, n, gamma_r, scheme):
    """The run of the layer with exponent n, and for each block of 0.5 to 2 min the time, the
    middle's velocity and the plane-flow velocity for its thickness and surface gradient."""
    r = run(exe, Case(Nodes=41, EndTime=2, WriteOutPeriod=0.1, **dict(LAYER, HBExp=n, GammaR=gamma_r)), scheme)
    window = []
    for b in r.blocks:
        if 0.5 - 1e-9 <= b.time <= 2.0 + 1e-9:
            h, u, sf = middle_section(b, SLOPE)
            window.append((b.time, u, ph.hb_plane_flow_velocity(h, sf, LAYER["TauY"], gamma_r, n, DRHO)))
    return r, window


def herschel_bulkley_layer_flows_as_plane_flow(exe):
    """The middle of the layer moves at the velocity of Herschel-Bulkley plane flow for its
    thickness and surface gradient: with the implicit-yield scheme for n = 0.3 to 1, with the
    classic scheme for n = 0.7 and 1 (below that, see limit_classic_plane_flow_below_n_07)."""
    for n, gamma_r in PLANE_FLOW:
        for scheme in ("implicit",) + ((None,) if n >= 0.7 else ()):
            name = "%s, n = %g" % (scheme or "classic", n)
            r, window = plane_flow_blocks(exe, n, gamma_r, scheme)
            check(len(window) >= 16, "%s: %d blocks from 0.5 to 2 min (exit %d)" % (name, len(window), r.exit))
            misfits = [u / ub - 1 for _, u, ub in window]
            for (t, u, ub), m in zip(window, misfits):
                check(abs(m) < 5e-3, "%s, %.2f min: middle velocity %.6f m/s, plane flow %.6f m/s" % (name, t, u, ub))
            if misfits:
                print("%s, GammaR %g: plane flow %.4f m/s at 0.5 min; middle within %+.2f to %+.2f %% from 0.5 to 2 min"
                      % (name, gamma_r, window[0][2], 100 * min(misfits), 100 * max(misfits)))


def limit_classic_plane_flow_below_n_07(exe):
    """With n = 0.5 the classic scheme's layer flows 1.5 % slower than plane flow for its first
    minute; with n = 0.3 its middle never flows: its velocity swings between about -0.02 and
    +0.02 m/s against 0.14 m/s of plane flow, turning backwards again and again, until the run
    ends unsound after 1.3 minutes. The implicit scheme holds both within 0.2 %."""
    r, window = plane_flow_blocks(exe, 0.5, 0.05, None)
    expect_status(r, OUT_OF_GAS)
    slowest = min(u / ub - 1 for _, u, ub in window)
    check(-0.02 < slowest < -0.01, "n = 0.5: slowest misfit %+.2f %%" % (100 * slowest))
    print("classic, n = 0.5: middle %+.2f %% of plane flow at 0.5 min, at worst %+.2f %%, %+.2f %% at 2 min"
          % (100 * (window[0][1] / window[0][2] - 1), 100 * slowest, 100 * (window[-1][1] / window[-1][2] - 1)))
    r = run(exe, Case(Nodes=41, EndTime=2, WriteOutPeriod=0.05, **dict(LAYER, HBExp=0.3, GammaR=0.02)))
    note = r.notes[-1] if r.notes else ""
    check(r.exit == EXIT_UNSOUND and note.startswith("Run became unstable at "), "n = 0.3: exit %d, note %r" % (r.exit, note))
    when = float(note.split(" at ")[1].split(" min")[0]) if note else float("nan")
    middle = [middle_section(b, SLOPE) for b in r.blocks[1:]]
    speeds = [u for _, u, _ in middle]
    expected = [ph.hb_plane_flow_velocity(h, sf, LAYER["TauY"], 0.02, 0.3, DRHO) for h, _, sf in middle]
    check(1.0 < when < 1.5 and min(speeds) < 0 and max(speeds) < 0.25 * min(expected),
          "n = 0.3: unsound at %g min, middle velocity %.4f to %.4f m/s, plane flow %.4f m/s"
          % (when, min(speeds), max(speeds), min(expected)))
    print("classic, n = 0.3: middle velocity %.4f to %.4f m/s against %.4f m/s of plane flow; unsound at %.4f min"
          % (min(speeds), max(speeds), min(expected), when))


# --- shifting the whole case --------------------------------------------------------------

def compare_shifted(exe, kw, shift, until):
    a = run(exe, Case(EndTime=until, WriteOutPeriod=0.05, Nodes=41, **kw))
    moved = dict(kw, bed=[(x + shift, z) for x, z in kw["bed"]])
    b = run(exe, Case(EndTime=until, WriteOutPeriod=0.05, Nodes=41, XTail=shift, **moved))
    check(len(a.blocks) == len(b.blocks), "shift %g: %d and %d blocks" % (shift, len(a.blocks), len(b.blocks)))
    worst = {}
    for p, q in zip(a.blocks[1:], b.blocks[1:]):
        d = max(abs(x - y) for x, y in zip(p.depth, q.depth)) / max(p.depth)
        u = max(abs(x - y) for x, y in zip(p.velocity, q.velocity)) / max(map(abs, p.velocity))
        worst[round(p.time, 3)] = max(d, u)
    return worst


BINGHAM_EXAMPLE = dict(bed=[(-200, 20), (5000, -500)], InitLen=100, Dmax=10, GammaR=5, HBExp=1, TauY=100)


def shifted_case_flows_the_same(exe):
    """Moving the deposit and the whole bed by one distance changes nothing but the rounding,
    while the flow is strongly driven."""
    for name, kw, until, tol in (("example", EXAMPLE, 0.3, 1e-6), ("Bingham example", BINGHAM_EXAMPLE, 1.0, 2e-4)):
        for shift in (1000.0, -3000.0):
            worst = max(compare_shifted(exe, kw, shift, until).values())
            check(worst < tol, "%s shifted by %g m: depths or velocities differ by %.2g of their largest" % (name, shift, worst))
            print("%s shifted by %+g m: largest difference %.1e of the block's largest value over %.1f min"
                  % (name, shift, worst, until))


def limit_rounding_grows_near_rest(exe):
    """After a third of a minute the example's tail, which first slid back up the slope, comes to
    rest and turns; there the scheme amplifies a difference in rounding into a visible one."""
    worst = compare_shifted(exe, EXAMPLE, 1000.0, 0.5)
    early = max(v for t, v in worst.items() if t <= 0.3)
    late = max(v for t, v in worst.items() if t >= 0.4)
    check(early < 1e-6 and late > 1e-4, "shifted example: %.1e up to 0.3 min, %.1e from 0.4 min" % (early, late))
    print("example shifted by 1000 m: %.1e up to 0.3 min, %.1e from 0.4 min" % (early, late))


# --- the static mound ---------------------------------------------------------------------

FLAT = dict(bed=FLAT_BED, InitLen=100, Dmax=10, TauY=1000, Nodes=41, EndTime=10, WriteOutPeriod=1)


def flat_bed_stop_no_shorter_than_static_mound(exe):
    """A Bingham deposit that collapses on a flat bed stops no shorter than the most compact
    shape its yield stress can hold."""
    volume = ph.midpoint_parabola_volume(100, 10, 40)
    mound = ph.mound_length(volume, FLAT["TauY"], DRHO)
    for gamma_r in (1.0, 5.0):
        r = run(exe, Case(GammaR=gamma_r, **FLAT))
        expect_status(r, OUT_OF_GAS)
        length = r.last.x[-1] - r.last.x[0]
        check(length >= mound, "GammaR %g: stopped %.2f m long, the static mound is %.2f m" % (gamma_r, length, mound))
        print("GammaR %g: stopped at %.3f min, %.2f m long; static mound %.2f m" % (gamma_r, r.last.time, length, mound))


def limit_viscous_deposit_stopped_while_creeping(exe):
    """A more viscous deposit is stopped by the front speed test while it is still thicker
    than its yield stress can hold: it ends shorter than the static mound."""
    volume = ph.midpoint_parabola_volume(100, 10, 40)
    mound = ph.mound_length(volume, FLAT["TauY"], DRHO)
    r = run(exe, Case(GammaR=0.1, **FLAT))
    expect_status(r, OUT_OF_GAS)
    length = r.last.x[-1] - r.last.x[0]
    peak, mound_peak = max(r.last.depth), ph.mound_height(mound, FLAT["TauY"], DRHO)
    check(4.5 <= r.last.time <= 5.5 and length < mound and peak > mound_peak,
          "stopped at %.3f min, %.2f m long and %.3f m high; the static mound %.2f m long and %.3f m high"
          % (r.last.time, length, peak, mound, mound_peak))
    print("GammaR 0.1: stopped at %.3f min, %.2f m long, %.3f m high; static mound %.2f m, %.3f m high"
          % (r.last.time, length, peak, mound, mound_peak))


# --- further known limits -----------------------------------------------------------------

def limit_thin_bingham_layer_ends_unsound(exe):
    """A layer thinner than the critical thickness should not move at all; the scheme cannot
    hold it and the run ends unsound, with its note closing both sheets."""
    for nodes in (41, 81):
        r = run(exe, Case(Nodes=nodes, EndTime=3, WriteOutPeriod=0.5, **dict(LAYER, Dmax=0.5 * H_C)))
        note = r.notes[-1] if r.notes else ""
        check(r.exit == EXIT_UNSOUND and note.startswith("Run became unstable at "),
              "%d nodes: exit %d, note %r" % (nodes, r.exit, note))
        check(r.front_notes[-1:] == [note], "%d nodes: the front sheet ends with %r" % (nodes, r.front_notes[-1:]))
        when = float(note.split(" at ")[1].split(" min")[0]) if note else float("nan")
        check(when < 1.0, "%d nodes: unsound only at %g min" % (nodes, when))
        print("%d nodes: unsound at %.4f min" % (nodes, when))


def limit_smaller_time_step_shortens_front(exe):
    """Below the proposed time step the example's front does not settle: each halving of the
    step shortens it by more than the halving before."""
    p = proposed_step(100, 41)
    fronts = []
    for f in (2, 1, 0.5, 0.25):
        r = run(exe, Case(Nodes=41, EndTime=0.5, WriteOutPeriod=0.5, DeltaT=p * f, **EXAMPLE))
        expect_status(r, COMPLETE)
        fronts.append(r.front_at(0.5)[1])
    changes = [a - b for a, b in zip(fronts, fronts[1:])]
    check(all(c > 0 for c in changes) and all(b > 1.3 * a for a, b in zip(changes, changes[1:])),
          "front at 0.5 min from twice the proposed step to a quarter of it: %s" % fronts)
    print("front at 0.5 min, 2 to 1/4 of the proposed step: %s m" % ", ".join("%.4f" % f for f in fronts))


def limit_many_nodes_end_unsound(exe):
    """The layer that flows as Buckingham's plug on 41 and 81 nodes becomes unsound on 161 with
    the proposed time step, before it would run out of gas."""
    r = run(exe, Case(Nodes=161, EndTime=3, WriteOutPeriod=0.5, **LAYER))
    note = r.notes[-1] if r.notes else ""
    check(r.exit == EXIT_UNSOUND and note.startswith("Run became unstable at "), "161 nodes: exit %d, note %r" % (r.exit, note))
    print("161 nodes: %s" % note[:40])


def limit_runout_jumps_with_yield_strength(exe):
    """The front speed alone decides the end of a run: a mud 1 % weaker stops early, a stronger
    one runs on past it."""
    weak = run(exe, Case(Nodes=21, EndTime=8, WriteOutPeriod=1, **dict(EXAMPLE, TauY=104)))
    strong = run(exe, Case(Nodes=21, EndTime=8, WriteOutPeriod=1, **dict(EXAMPLE, TauY=105)))
    expect_status(weak, OUT_OF_GAS)
    expect_status(strong, COMPLETE)
    w, s = weak.front[-1], strong.front[-1]
    check(5.0 < w[0] < 6.0 and s[1] > w[1], "104 Pa: %s; 105 Pa: %s" % (w, s))
    print("104 Pa: out of gas at %.4f min, front %.4f m; 105 Pa: front %.4f m at %.4f min" % (w[0], w[1], s[1], s[0]))


def limit_flowing_deposit_can_end_unsound(exe):
    """With the proposed time step even a fast flow can end unsound, at one yield strength and
    not at its neighbours'."""
    r = run(exe, Case(Nodes=41, EndTime=6, WriteOutPeriod=1, **dict(EXAMPLE, TauY=104)))
    note = r.notes[-1] if r.notes else ""
    check(r.exit == EXIT_UNSOUND and note.startswith("Run became unstable at "), "104 Pa: exit %d, note %r" % (r.exit, note))
    check(r.front and r.front[-1][2] > 5, "104 Pa: front at %s when the run ended" % (r.front[-1:],))
    neighbour = run(exe, Case(Nodes=41, EndTime=6, WriteOutPeriod=1, **dict(EXAMPLE, TauY=105)))
    expect_status(neighbour, OUT_OF_GAS)
    print("104 Pa: %s, front %s; 105 Pa: out of gas, front %s" % (note[:36], r.front[-1:], neighbour.front[-1]))


CHECKS = {f.__name__: f for f in (
    every_block_keeps_the_deposits_cell_volumes, energy_never_rises,
    front_agrees_between_node_counts, bingham_layer_flows_as_buckingham_plug,
    bingham_layer_stops_at_buckingham_thickness, herschel_bulkley_layer_flows_as_plane_flow,
    shifted_case_flows_the_same,
    flat_bed_stop_no_shorter_than_static_mound, limit_rounding_grows_near_rest,
    limit_viscous_deposit_stopped_while_creeping, limit_thin_bingham_layer_ends_unsound,
    limit_smaller_time_step_shortens_front, limit_many_nodes_end_unsound,
    limit_runout_jumps_with_yield_strength, limit_flowing_deposit_can_end_unsound,
    limit_classic_plane_flow_below_n_07)}

if __name__ == "__main__":
    run_checks(CHECKS, failures)
