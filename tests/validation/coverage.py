"""Coverage of dorv-sweep --calibrate on synthetic slides of known rheology: does the 90 %
posterior interval hold the truth as often as it says, and does the hazard drawn from the
posterior hold the true rheology's? Usage: coverage.py DORV_SWEEP CHECK... (or --list);
COVERAGE_SLIDES=N sets the number of slides (default 20), COVERAGE_TABLE=FILE writes one row a
slide. Each check prints what it measured."""
import csv
import math
import os
import random
import re
import subprocess
import tempfile

from sheets import run_checks

# The slide: the example's deposit (100 m x 10 m, n 0.5) on a bed that falls at 0.1 to 500 m,
# then at 0.05, 0.005 and 0.002, its front observed after five minutes. Few nodes and a short
# run keep many calibrations at the default budget cheap.
BED = [(-100, 10), (500, -50), (1000, -75), (3000, -85), (10000, -100)]
XTAIL, INITLEN, DMAX, HBEXP, NODES, END_TIME = 0, 100, 10, 0.5, 11, 5
PRIOR = ["TauY=50:500:log", "GammaR=0.5:50:log"]
# One standard deviation of the observed runout and deposit length (m), well above what the
# automatic step changes in them, so that the noise and not the step is what is calibrated.
SD_RUNOUT, SD_LENGTH = 20.0, 20.0
# A future failure's length, drawn anew for the hazard.
GEOMETRY = "InitLen=uniform:80:120"
HAZARD_CASES, TRUE_HAZARD_CASES = 200, 1000
JOBS = 4

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
        print("  FAIL", message)


def write_base(folder, tau_y=100.0, gamma_r=5.0):
    with open(os.path.join(folder, "bed.txt"), "w", newline="") as f:
        f.write("%d\r\n" % len(BED) + "".join("%g %g\r\n" % p for p in BED))
    param = os.path.join(folder, "base-%r-%r.prm" % (tau_y, gamma_r))
    rows = [(XTAIL, INITLEN, DMAX, "bed.txt"), (repr(gamma_r), HBEXP, repr(tau_y), 1600),
            (0.005, NODES, 0.0004, END_TIME), (".", 1, 1000)]
    with open(param, "w", newline="") as f:
        f.writelines(",".join('"%s"' % v for v in r) + (",#TRUE#" if k == 3 else "") + "\r\n"
                     for k, r in enumerate(rows))
    return param


def sweep(exe, folder, *args):
    p = subprocess.run([os.path.abspath(exe), "--jobs", str(JOBS), "--quiet", "--yes"] + list(args),
                       capture_output=True, text=True, cwd=folder)
    if p.returncode != 0:
        raise RuntimeError("dorv-sweep %s: exit %d: %s" % (" ".join(args), p.returncode, p.stderr))
    return p


def rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def at_line(stdout):
    """Probability and 90 % Wilson band from the --at line of a sweep."""
    m = re.search(r"= ([0-9.]+) \(90 % Wilson band ([0-9.]+) to ([0-9.]+)\)", stdout)
    return tuple(float(v) for v in m.groups())


def flow_stress(tau_y, gamma_r, rate):
    return tau_y * (1 + (rate / gamma_r) ** HBEXP)


def slides(exe, folder, count):
    """Each slide: its true rheology drawn from the prior, observed at the proposed (fine) step with
    Gaussian noise of the stated size, calibrated at the automatic step with the defaults, then
    the hazard at its observed front drawn from the posterior and from the truth."""
    base = write_base(folder)
    # The truths are a random sample of the prior, run at the fine step.
    sweep(exe, folder, "--param", base, "--vary", PRIOR[0], "--vary", PRIOR[1],
          "--sample", "random:%d:2027" % count, "--step", "proposal", "--out-dir", "truth")
    noise = random.Random(32)
    out = []
    for k, t in enumerate(rows(os.path.join(folder, "truth", "summary.csv"))):
        s = dict(slide=k + 1, TauY=float(t["TauY"]), GammaR=float(t["GammaR"]))
        s["runout_m"] = float(t["runout_m"]) + noise.gauss(0, SD_RUNOUT)
        s["length_m"] = float(t["deposit_length_m"]) + noise.gauss(0, SD_LENGTH)
        cal = "cal-%d" % s["slide"]
        sweep(exe, folder, "--param", base, "--vary", PRIOR[0], "--vary", PRIOR[1], "--calibrate",
              "--target-runout", "%.3f:%g" % (s["runout_m"], SD_RUNOUT),
              "--target-length", "%.3f:%g" % (s["length_m"], SD_LENGTH), "--out-dir", cal)
        for r in rows(os.path.join(folder, cal, "posterior_inputs.csv")):
            s[r["input"]] = (s[r["input"]], float(r["posterior_q05"]), float(r["posterior_q95"]))
        curve = rows(os.path.join(folder, cal, "flow_curve.csv"))
        best = min(curve, key=lambda r: float(r["relative_width"]))  # the first of the narrowest
        rate = float(best["shear_rate_per_s"])
        s["rate"] = rate
        s["stress"] = (flow_stress(s["TauY"][0], s["GammaR"][0], rate), float(best["tau_q05_pa"]),
                       float(best["tau_q95_pa"]))
        # The hazard where the front was observed, for a failure of another length.
        at = "--at", "%.1f=site" % (XTAIL + INITLEN + s["runout_m"])
        # Each slide draws its own failures: shared draws would add one sampling error to all.
        p = sweep(exe, folder, "--param", base, "--sample",
                  "posterior:%s:%d:%d" % (cal, HAZARD_CASES, s["slide"]), "--vary", GEOMETRY, *at,
                  "--out-dir", "hazard-%d" % s["slide"])
        truth = write_base(folder, s["TauY"][0], s["GammaR"][0])
        q = sweep(exe, folder, "--param", truth, "--sample",
                  "random:%d:%d" % (TRUE_HAZARD_CASES, 1000 + s["slide"]), "--vary", GEOMETRY, *at,
                  "--out-dir", "true-hazard-%d" % s["slide"])
        s["hazard"] = at_line(p.stdout)
        s["true_hazard"] = at_line(q.stdout)[0]
        out.append(s)
    return out


def within(v):
    return v[1] <= v[0] <= v[2]


def calibration_intervals_cover_the_truth(exe):
    """Over slides whose rheologies are drawn from the prior, the 90 % posterior interval of the
    flow curve's best-constrained stress holds the true stress in 80 to 98 % of them. The hazard
    drawn from the posterior at the observed front (HAZARD_CASES failures of another length) is
    the true rheology's (TRUE_HAZARD_CASES other failures) on average, within three standard
    errors of the mean difference, and within 0.1 of it in the median slide. How often its 90 %
    Wilson band holds the true probability is printed, not held: the band is the sampling error
    of the posterior's mean probability, not a posterior interval of the probability."""
    count = int(os.environ.get("COVERAGE_SLIDES", "20"))
    with tempfile.TemporaryDirectory() as folder:
        result = slides(exe, folder, count)
    table = os.environ.get("COVERAGE_TABLE")
    if table:
        with open(table, "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(["slide", "tau_y_pa", "tau_y_q05", "tau_y_q95", "gamma_r_per_s", "gamma_r_q05",
                        "gamma_r_q95", "rate_per_s", "stress_pa", "stress_q05", "stress_q95",
                        "hazard", "hazard_q05", "hazard_q95", "true_hazard"])
            for s in result:
                w.writerow([s["slide"], *s["TauY"], *s["GammaR"], s["rate"], *s["stress"], *s["hazard"],
                            s["true_hazard"]])
    for s in result:
        print("slide %2d: tau_y %6.1f Pa (%6.1f .. %6.1f), gamma_r %6.2f 1/s (%6.2f .. %6.2f), "
              "stress at %.3g 1/s %6.1f Pa (%6.1f .. %6.1f); hazard %.3f (%.3f .. %.3f), true %.3f"
              % (s["slide"], *s["TauY"], *s["GammaR"], s["rate"], *s["stress"], *s["hazard"],
                 s["true_hazard"]))
    n = len(result)
    share = {name: sum(within(s[key]) for s in result) / n
             for name, key in (("stress", "stress"), ("yield stress", "TauY"), ("reference strain rate", "GammaR"))}
    hazard = sum(s["hazard"][1] <= s["true_hazard"] <= s["hazard"][2] for s in result) / n
    widths = [(s["stress"][2] - s["stress"][1]) / s["stress"][0] for s in result]
    differences = [s["hazard"][0] - s["true_hazard"] for s in result]
    errors = sorted(map(abs, differences))
    bias = sum(differences) / n
    spread = math.sqrt(sum((d - bias) ** 2 for d in differences) / (n - 1) / n)
    print("%d slides: the 90 %% interval holds the truth in %.0f %% (best-constrained stress), "
          "%.0f %% (yield stress), %.0f %% (reference strain rate); the stress band %.1f %% of it "
          "wide (median); the hazard's band holds the true probability in %.0f %%, off it by %.3f "
          "(median), %.3f at most, %+.4f on average (standard error %.4f)"
          % (n, 100 * share["stress"], 100 * share["yield stress"], 100 * share["reference strain rate"],
             100 * sorted(widths)[n // 2], 100 * hazard, errors[n // 2], errors[-1], bias, spread))
    check(0.80 <= share["stress"] <= 0.98, "the stress interval holds the truth in %.0f %% of %d slides"
          % (100 * share["stress"], n))
    check(abs(bias) <= 3 * spread, "the hazard is off the true one by %+.4f on average, standard error %.4f"
          % (bias, spread))
    check(errors[n // 2] <= 0.1, "the hazard is off the true one by %.3f in the median slide" % errors[n // 2])


CHECKS = {f.__name__: f for f in (calibration_intervals_cover_the_truth,)}

if __name__ == "__main__":
    run_checks(CHECKS, failures)
