#!/usr/bin/python3
"""A sweep folder whose summary holds a row for every case of a big grid, for measuring what
resuming the sweep and plotting its summary cost in memory.

    bench/big_summary.py DORV_SWEEP DIR [TAU_COUNT GAMMA_COUNT]

DIR gets base.prm, a bed, and DIR/big with sweep.toml and a summary.csv of TAU_COUNT x
GAMMA_COUNT rows (1000 x 1000 by default: about 300 MB), every case finished, one in a
thousand refused with a quoted message. Then

    /usr/bin/time -v DORV_SWEEP --sweep DIR/big/sweep.toml --out-dir DIR/big --yes --quiet
    /usr/bin/time -v dorv-plot --sweep DIR/big/summary.csv --out-dir DIR/figures

resume the sweep (nothing is left to run) and draw its figures; "Maximum resident set size" is
the peak memory.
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
    taus = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    gammas = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
    os.makedirs(root, exist_ok=True)
    with open(os.path.join(root, "slope.bed"), "w") as f:
        f.write(BED)
    with open(os.path.join(root, "base.prm"), "w") as f:
        f.write(PARAM)
    big = os.path.join(root, "big")
    # --slurm writes the sweep's description and its cases' values without running any.
    subprocess.run([sweep, "--param", "base.prm", "--vary", "TauY=10:200:%d" % taus,
                    "--vary", "GammaR=0.5:50:%d" % gammas, "--out-dir", "big", "--slurm",
                    "--yes", "--quiet"], cwd=root, check=True, stdout=subprocess.DEVNULL)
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
            tau = float(row[1])
            front = 470.3458085420413 - tau * 0.6061
            if n % 1000 == 0:
                out.write('%s,refused,"txtBedFile: ""%s"", not found, %d",,,,,,,0.000,implicit,'
                          ',,,,,,,,%s\n' % (",".join(row), "x.bed", n, version))
                continue
            out.write(
                "%s,complete,,0.5000066666660268,%r,17.09980765724468,%r,17.09980765724468,"
                "1.6925317959658184,0.090,implicit,end_time,false,-61.331219957786836,"
                "531.6770284998281,152.24266198471574,18.515986662376633,0.10000000000000002,"
                "false,%s\n" % (",".join(row), front, front - 100, version))
    for name in ("cases.csv", "sweep.sbatch"):
        os.remove(os.path.join(big, name))


if __name__ == "__main__":
    main()
