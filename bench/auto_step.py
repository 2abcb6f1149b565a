#!/usr/bin/python3
"""The implicit scheme's step for an answer against a run at an eighth of the proposal.

Runs a spread of cases (Herschel-Bulkley exponent, yield strength, bed, node count) once at
`--step auto` (or at a given multiple of the proposal) and once at the proposal over a divisor,
and compares outcome, stop reason, runout, front and greatest final thickness. Reference runs are
kept in the work folder and reused, so a second call with another step only runs that step.

  /usr/bin/python3 bench/auto_step.py --batch build/dorv-batch --work /tmp/auto-step \
      [--nodes 21,101,401] [--cases B,D | --all] [--multiple M] [--jobs 4]

Prints one row per case and a table per node count (docs/validation-schemes.md).
"""

import argparse
import concurrent.futures
import json
import math
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# The example's deposit, densities, gamma_r and ArtVisc; only n, tau_y, the bed and the nodes vary.
EXAMPLE = dict(start=0, length=100, thick=10, gamma=5, density=1600, art_visc=0.005, end_min=10)
# A steep short bed: 0.1 behind the tail, 0.4 for the first 400 m, then nearly flat (0.005).
STEEP_BED = "4\r\n-1000 100\r\n0 0\r\n400 -160\r\n100000 -658\r\n"

EXPONENTS = (0.3, 0.5, 1.0)
YIELDS = (20, 100, 500, 2000)
BEDS = ("slope", "steep")
# The five named cases of docs/validation-schemes.md.
NAMED = {
    "A": (0.5, 100, "slope"),
    "B": (1.0, 20, "slope"),
    "C": (0.3, 2000, "steep"),
    "D": (0.5, 500, "steep"),
    "E": (1.0, 300, "slope"),
}
GRAVITY = 9.81


def proposal(nodes):
    dx = EXAMPLE["length"] / (nodes - 1)
    return 0.0006 * math.sqrt(dx / GRAVITY)


def case_key(n, tau, bed, nodes):
    return "n%s_t%s_%s_%d" % (n, tau, bed, nodes)


def write_param(path, n, tau, bed_path, nodes, step):
    e = EXAMPLE
    lines = [
        '"%s","%s","%s","%s"' % (e["start"], e["length"], e["thick"], bed_path),
        '"%s","%s","%s","%s"' % (e["gamma"], n, tau, e["density"]),
        '"%s","%d","%s","%s"' % (e["art_visc"], nodes, step, e["end_min"]),
        '".","1","1000",#TRUE#',
    ]
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


def run_case(batch, work, n, tau, bed, nodes, step_label, step_value):
    """Runs one case; step_value None means --step auto. Returns the run.json measures."""
    folder = os.path.join(work, case_key(n, tau, bed, nodes), step_label)
    result_path = os.path.join(folder, "result.json")
    if os.path.exists(result_path):
        with open(result_path) as f:
            return json.load(f)
    os.makedirs(folder, exist_ok=True)
    bed_path = os.path.join(ROOT, "examples", "slope.bed")
    if bed == "steep":
        bed_path = os.path.join(work, "steep.bed")
    prm = os.path.join(folder, "run.prm")
    write_param(prm, n, tau, bed_path, nodes, "%.10g" % step_value if step_value else "0.0004")
    args = [batch, "--param", prm, "--out-dir", folder, "--scheme", "implicit", "--quiet", "--tidy"]
    if step_value is None:
        args += ["--step", "auto"]
    proc = subprocess.run(args, capture_output=True, text=True)
    out = {"exit": proc.returncode}
    try:
        with open(os.path.join(folder, "run.json")) as f:
            d = json.load(f)
        for k in ("outcome", "stop_reason", "runout_m", "front_m", "max_final_depth_m",
                  "stop_time_min"):
            out[k] = d.get(k)
        out["step_s"] = d["inputs"]["DeltaT"]
    except (OSError, ValueError, KeyError):
        out["outcome"] = "no run.json"
    for name in os.listdir(folder):  # keep only what is compared
        if name not in ("run.json", "run.prm"):
            os.remove(os.path.join(folder, name))
    with open(result_path, "w") as f:
        json.dump(out, f)
    return out


def rel(a, b):
    if a is None or b is None or b == 0:
        return float("nan")
    return 100.0 * (a - b) / b


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("--batch", default=os.path.join(ROOT, "build", "dorv-batch"))
    ap.add_argument("--work", required=True)
    ap.add_argument("--nodes", default="21,101,401")
    ap.add_argument("--cases", default="",
                    help="named cases (A-E) or n:tau_y:bed (0.5:20:slope), comma separated")
    ap.add_argument("--all", action="store_true", help="the 24 rheology-bed pairs")
    ap.add_argument("--multiple", type=float, default=None,
                    help="run at this multiple of the proposal instead of --step auto")
    ap.add_argument("--divisor", type=float, default=8, help="the reference: proposal / this")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--refs-only", action="store_true")
    ap.add_argument("--example", action="append", default=[], metavar="KEY=VALUE",
                    help="another value of the example's deposit (%s)" % ", ".join(EXAMPLE))
    a = ap.parse_args()

    for kv in a.example:
        k, v = kv.split("=", 1)
        if k not in EXAMPLE:
            ap.error("--example: no value %r" % k)
        EXAMPLE[k] = v
    os.makedirs(a.work, exist_ok=True)
    with open(os.path.join(a.work, "steep.bed"), "w", newline="") as f:
        f.write(STEEP_BED)
    nodes_list = [int(x) for x in a.nodes.split(",")]
    pairs = []
    if a.all:
        pairs = [(n, t, b) for b in BEDS for n in EXPONENTS for t in YIELDS]
    for c in filter(None, a.cases.split(",")):
        if c in NAMED:
            pairs.append(NAMED[c])
        else:  # n:tau_y:bed
            n, t, b = c.split(":")
            pairs.append((float(n), int(t), b))
    label = "auto" if a.multiple is None else "x%g" % a.multiple
    ref_label = "ref%g" % a.divisor

    jobs = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        # Longest runs first, so that the pool stays full to the end.
        for nodes in sorted(nodes_list, reverse=True):
            for (n, t, b) in pairs:
                p = proposal(nodes)
                ref = pool.submit(run_case, a.batch, a.work, n, t, b, nodes, ref_label,
                                  p / a.divisor)
                test = None
                if not a.refs_only:
                    test = pool.submit(run_case, a.batch, a.work, n, t, b, nodes, label,
                                       None if a.multiple is None else p * a.multiple)
                jobs.append(((n, t, b, nodes), ref, test))
        rows = [(key, r.result(), t.result() if t else None) for key, r, t in jobs]

    if a.refs_only:
        return 0
    print("%-24s %-22s %-22s %8s %8s %8s" % ("case", "outcome/stop (ref)", "outcome/stop (test)",
                                            "runout%", "front%", "thick%"))
    summary = {}
    for (n, t, b, nodes), ref, test in rows:
        same = (ref.get("outcome"), ref.get("stop_reason")) == (test.get("outcome"),
                                                                  test.get("stop_reason"))
        dr = rel(test.get("runout_m"), ref.get("runout_m"))
        df = rel(test.get("front_m"), ref.get("front_m"))
        dh = rel(test.get("max_final_depth_m"), ref.get("max_final_depth_m"))
        print("%-24s %-22s %-22s %+8.3f %+8.3f %+8.3f%s" % (
            case_key(n, t, b, nodes), "%s/%s" % (ref.get("outcome"), ref.get("stop_reason")),
            "%s/%s" % (test.get("outcome"), test.get("stop_reason")), dr, df, dh,
            "" if same else "  CHANGED"))
        s = summary.setdefault(nodes, dict(cases=0, same=0, runout=0, front=0, thick=0,
                                          worst_r=0.0, worst_f=0.0, worst_h=0.0))
        s["cases"] += 1
        s["same"] += same
        ok = ref.get("exit") == 0
        if same and ok:
            s["runout"] += abs(dr) <= 0.2
            s["front"] += abs(df) <= 0.1
            s["thick"] += abs(dh) <= 0.2
            s["worst_r"] = max(s["worst_r"], abs(dr))
            s["worst_f"] = max(s["worst_f"], abs(df))
            s["worst_h"] = max(s["worst_h"], abs(dh))
    print()
    print("| Nodes | Same outcome | Runout within 0.2 % | Front within 0.1 % | "
          "Greatest thickness within 0.2 % |")
    print("|---|---|---|---|---|")
    for nodes in sorted(summary):
        s = summary[nodes]
        print("| %d | %d of %d | %d (worst %.2f %%) | %d (worst %.2f %%) | %d (worst %.2f %%) |" % (
            nodes, s["same"], s["cases"], s["runout"], s["worst_r"], s["front"], s["worst_f"],
            s["thick"], s["worst_h"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
