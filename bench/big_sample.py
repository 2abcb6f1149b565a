#!/usr/bin/python3
"""A sweep folder whose summary holds a Monte-Carlo sample of N cases, every runout and front
distinct, for measuring what the exceedance curve, its table and the report cost at a million
cases.

    bench/big_sample.py DORV_SWEEP DIR [N]

DIR gets base.prm, a bed, and DIR/big with sweep.toml and a summary.csv of N rows (a million by
default: about 330 MB) drawn by Latin hypercube from lognormal TauY and GammaR; the runout is a
smooth function of both, one case in fifty ran out of gas, one in 997 is unsound and one in 1009
refused. Then

    /usr/bin/time -v dorv-plot --sweep DIR/big/summary.csv --exceedance --at 1500 --out-dir DIR/figures
    /usr/bin/time -v dorv-plot --report DIR/big --out-dir DIR/report

draw its figures and its report; "Maximum resident set size" is the peak memory.
"""

import csv
import os
import subprocess
import sys

BED = "3\n-1000 0\n0 -10\n100000 -1000\n"
PARAM = ('"0","100","10","slope.bed"\n"5","0.5","100","1600"\n'
         '"0.005","21","0.0004","0.5"\n".","1","1000",#TRUE#\n')
COLUMNS = ("outcome,message,stop_time_min,front_m,front_velocity_ms,runout_m,"
           "max_front_velocity_ms,max_final_depth_m,wall_s,scheme,stop_reason,at_rest,tail_m,"
           "deposit_length_m,mass_travel_m,mass_drop_m,front_drop_over_travel,beyond_bed,version")


def main():
    sweep, root = sys.argv[1], sys.argv[2]
    n_cases = int(sys.argv[3]) if len(sys.argv) > 3 else 1000000
    os.makedirs(root, exist_ok=True)
    with open(os.path.join(root, "slope.bed"), "w") as f:
        f.write(BED)
    with open(os.path.join(root, "base.prm"), "w") as f:
        f.write(PARAM)
    big = os.path.join(root, "big")
    # --slurm writes the sweep's description and its cases' values without running any.
    subprocess.run([sweep, "--param", "base.prm", "--vary", "TauY=lognormal:100:1.3",
                    "--vary", "GammaR=lognormal:5:1.5", "--sample", "lhs:%d:1" % n_cases,
                    "--out-dir", "big", "--slurm", "--yes", "--quiet"],
                   cwd=root, check=True, stdout=subprocess.DEVNULL)
    version = "1.0"
    for line in open(os.path.join(big, "sweep.toml")):
        if line.startswith("version = "):
            version = line.split("'")[1]
    with open(os.path.join(big, "cases.csv"), newline="") as cases, \
            open(os.path.join(big, "summary.csv"), "w", newline="") as out:
        reader = csv.reader(cases)
        head = next(reader)
        out.write(",".join(head) + "," + COLUMNS + "\n")
        for row in reader:
            n = int(row[0])
            tau, gamma = float(row[1]), float(row[2])
            values = ",".join(row)
            if n % 1009 == 0:
                out.write('%s,refused,"txtBedFile: ""%s"", not found, %d",,,,,,,0.000,implicit,'
                          ',,,,,,,,%s\n' % (values, "x.bed", n, version))
                continue
            if n % 997 == 0:
                out.write('%s,unsound,"the thickness went negative",3.5,,,,,,0.010,implicit,'
                          'unsound,,,,,,,,%s\n' % (values, version))
                continue
            runout = 1500.0 * (100.0 / tau) ** 0.6 * (gamma / 5.0) ** 0.15
            front = runout + 100.0
            outcome, reason = ("out_of_gas", "end_time") if n % 50 == 0 else ("complete",
                                                                              "at_rest")
            out.write(
                "%s,%s,,12.5,%r,0.01,%r,%r,1.6925317959658184,0.090,implicit,%s,true,"
                "%r,%r,%r,18.5,0.1,false,%s\n" % (values, outcome, front, runout, runout / 300.0,
                                                 reason, front - 400.0, 400.0, runout / 2.0,
                                                 version))
    for name in ("cases.csv", "sweep.sbatch"):
        os.remove(os.path.join(big, name))


if __name__ == "__main__":
    main()
