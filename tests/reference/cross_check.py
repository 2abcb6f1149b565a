"""Runs dorv-batch on one case of the table below and compares both sheets, record by record, with
the independent reference model. Usage: cross_check.py DORV_BATCH CASE (or --list)."""
import os, re, subprocess, sys, tempfile

import reference_model as ref

EXAMPLE_BED = [(-200, 0), (0, -10), (400, -40), (1200, -140), (2000, -200), (3500, -290), (5000, -340)]

# name: (inputs, bed points, Herschel-Bulkley?)
# Inputs are the box texts: XTail, InitLen, Dmax, GammaR, HBExp, TauY, RhoMud, rhoambient,
# ArtVisc, Nodes, DeltaT, EndTime, WriteOutPeriod.
def case(x, L, d, g, n, tau, rho, amb, av, nodes, delt, end, owf):
    return dict(XTail=x, InitLen=L, Dmax=d, GammaR=g, HBExp=n, TauY=tau, RhoMud=rho, Rhoambient=amb,
                ArtVisc=av, Nodes=nodes, DeltaT=delt, EndTime=end, owf=owf)

STEEP = [(-100, 10), (5000, -490)]
RISING = [(-100, 0), (150, -20), (300, -10), (600, 30), (2000, 40)]
FLAT = [(-100, 0), (1000, 0)]
CASES = {
    "hb_bingham_example_bed": (case("0", "100", "10", "5", "1", "100", "1600", "1000", "0.005", "21", "0.0004", "0.6", "0.1"), EXAMPLE_BED, True),
    "hb_half_exponent_steep": (case("0", "100", "5", "5", "0.5", "50", "1600", "1000", "0.01", "41", "0.0003", "0.3", "0.1"), STEEP, True),
    "hb_third_exponent_rising_bed": (case("0", "200", "10", "2", "0.3", "200", "1800", "1025", "0.005", "31", "0.0004", "0.4", "0.2"), RISING, True),
    "hb_short_deposit_out_of_gas": (case("10", "5", "1", "5", "1", "400", "1600", "1000", "0.005", "11", "0.0003", "4", "0.5"), FLAT, True),
    "hb_two_nodes": (case("0", "50", "4", "5", "1", "50", "1600", "1000", "0.005", "2", "0.001", "1", "0.2"), STEEP, True),
    "hb_step_longer_than_front_interval": (case("0", "100", "10", "5", "1", "100", "1600", "1000", "0.005", "11", "0.08", "0.2", "0.02"), EXAMPLE_BED, True),
    "hb_single_step": (case("-50", "100", "10", "5", "0.8", "100", "1600", "1000", "0.005", "21", "0.0004", "0.000001", "1"), EXAMPLE_BED, True),
    "hb_unsound_large_step": (case("0", "100", "5", "5", "0.5", "300", "1600", "1000", "0.01", "41", "0.001", "1", "1"), [(-100, 10), (5000, -240)], True),
    # The tail's plug reverses again and again after fifty time scales, where the guard holds it.
    "hb_tail_guard_short_deposit": (case("0", "1", "0.1", "5", "1", "20", "1600", "1000", "0.005", "5", "0.0001", "0.45", "0.1"), FLAT, True),
    "hb_many_nodes": (case("0", "100", "10", "5", "0.7", "100", "1600", "1000", "0.005", "201", "0.0001", "0.01", "0.005"), EXAMPLE_BED, True),
    # Even node counts: the sweeps pair nodes two at a time, so an odd count and an even one end
    # their last pair differently.
    "hb_four_nodes": (case("0", "60", "6", "5", "0.8", "80", "1600", "1000", "0.005", "4", "0.001", "0.5", "0.1"), EXAMPLE_BED, True),
    "hb_22_nodes": (case("0", "100", "5", "5", "0.5", "50", "1600", "1000", "0.01", "22", "0.0003", "0.3", "0.1"), STEEP, True),
    "hb_200_nodes": (case("0", "100", "10", "5", "1", "100", "1600", "1000", "0.005", "200", "0.0001", "0.01", "0.005"), EXAMPLE_BED, True),
    "bilinear_four_nodes": (case("0", "60", "6", "5", "10", "80", "1600", "1000", "0.005", "4", "0.001", "0.5", "0.1"), STEEP, False),
    "bilinear_22_nodes": (case("0", "100", "10", "5", "10", "100", "1600", "1000", "0.005", "22", "0.0004", "0.4", "0.1"), EXAMPLE_BED, False),
    "bilinear_200_nodes": (case("0", "100", "10", "5", "3", "100", "1600", "1000", "0.005", "200", "0.0001", "0.01", "0.005"), RISING, False),
    "bilinear_r10_example_bed": (case("0", "100", "10", "5", "10", "100", "1600", "1000", "0.005", "21", "0.0004", "0.5", "0.1"), EXAMPLE_BED, False),
    "bilinear_r1_rising_bed": (case("0", "200", "10", "2", "1", "150", "1800", "1025", "0.005", "31", "0.0004", "0.4", "0.2"), RISING, False),
    "bilinear_r50_steep": (case("0", "100", "5", "10", "50", "50", "1600", "1000", "0.01", "21", "0.0003", "0.3", "0.1"), STEEP, False),
    "bilinear_three_nodes": (case("0", "30", "3", "5", "10", "50", "1600", "1000", "0.005", "3", "0.001", "0.5", "0.2"), STEEP, False),
    "bilinear_equal_densities": (case("0", "100", "10", "5", "10", "100", "1000", "1000", "0.005", "21", "0.0004", "0.5", "0.2"), EXAMPLE_BED, False),
}

def items(path):
    s = open(path, newline="").read()
    return [m.group(1) for m in re.finditer(r'"([^"]*)"', s)]

def write_inputs(folder, inputs, bed, hb):
    bedpath = os.path.join(folder, "bed.txt")
    with open(bedpath, "w", newline="") as f:
        f.write("%d\r\n" % len(bed) + "".join("%r %r\r\n" % p for p in bed))
    t = inputs
    q = lambda *xs: ",".join('"%s"' % x for x in xs)
    lines = [q(t["XTail"], t["InitLen"], t["Dmax"], bedpath),
             q(t["GammaR"], t["HBExp"], t["TauY"], t["RhoMud"]),
             q(t["ArtVisc"], t["Nodes"], t["DeltaT"], t["EndTime"]),
             q(folder, t["owf"], t["Rhoambient"]) + ("," + ("#TRUE#" if hb else "#FALSE#"))]
    param = os.path.join(folder, "dorvparm.prm")
    with open(param, "w", newline="") as f:
        f.write("".join(l + "\r\n" for l in lines))
    return param

def parse_front(path):
    lines = open(path, newline="").read().split("\r\n")
    return [tuple(x.strip('"') for x in l.split(",")) for l in lines[9:] if l.startswith('"') and not l.startswith('"Run ')]

def parse_blocks(path, nodes):
    lines = open(path, newline="").read().split("\r\n")[8:]
    blocks, k = [], 0
    while k < len(lines):
        if lines[k].startswith('"Time = '):
            rows = [tuple(x.strip('"') for x in lines[k + 2 + i].split(",")) for i in range(nodes)]
            blocks.append([lines[k][8:].split("min")[0]] + rows)
            k += nodes + 3
        else:
            k += 1
    return blocks

def check(exe, name):
    inputs, bed, hb = CASES[name]
    with tempfile.TemporaryDirectory() as folder:
        param = write_inputs(folder, inputs, bed, hb)
        run = subprocess.run([exe, "--param", param, "--quiet"], capture_output=True, text=True)
        p = {k: float(v) for k, v in inputs.items() if k != "Nodes"}
        p["NMax"] = int(round(float(inputs["Nodes"])))
        p["delt"] = p.pop("DeltaT")
        p["fwf"] = p["owf"] / 20
        front, blocks, status = ref.run(p, [(float(a), float(b)) for a, b in bed], hb)
        expected_exit = 5 if status == "unsound" else 0
        problems = []
        if run.returncode != expected_exit:
            problems.append("exit %d, expected %d: %s" % (run.returncode, expected_exit, run.stderr.strip()))
        if status != "unsound":
            want = "Ran out of gas.  Return or Exit." if status == "gas" else "Calculations complete. Return or Exit"
            got = run.stdout.rstrip("\n").split("\n")[-1]
            if got != want:
                problems.append("final line %r, expected %r" % (got, want))
        ours_front = parse_front(os.path.join(folder, "frntfile.csv"))
        ours_blocks = parse_blocks(os.path.join(folder, "outfile.csv"), p["NMax"])
        if len(ours_front) != len(front):
            problems.append("%d front rows, expected %d" % (len(ours_front), len(front)))
        for k, (a, b) in enumerate(zip(ours_front, front)):
            if a != b:
                problems.append("front row %d: %s, expected %s" % (k + 1, a, b))
                break
        if len(ours_blocks) != len(blocks):
            problems.append("%d profile blocks, expected %d" % (len(ours_blocks), len(blocks)))
        for k, (a, b) in enumerate(zip(ours_blocks, blocks)):
            if a != b:
                first = next(i for i, (x, y) in enumerate(zip(a, b)) if x != y)
                problems.append("profile block %d, record %d: %s, expected %s" % (k + 1, first, a[first], b[first]))
                break
    print("%s: %d front rows, %d profile blocks, end: %s" % (name, len(front), len(blocks), status or "end time"))
    for m in problems:
        print("  MISMATCH", m)
    return not problems

if __name__ == "__main__":
    if sys.argv[1:] == ["--list"]:
        print(";".join(CASES))
        sys.exit(0)
    exe, names = sys.argv[1], sys.argv[2:] or list(CASES)
    sys.exit(0 if all([check(exe, n) for n in names]) else 1)
