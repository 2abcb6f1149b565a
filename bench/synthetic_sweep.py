"""A sweep folder of the example-like base case whose summary is written by hand rather than
run: what bench/big_summary.py and bench/big_sample.py share."""

import csv
import os
import subprocess

BED = "3\n-1000 0\n0 -10\n100000 -1000\n"
PARAM = ('"0","100","10","slope.bed"\n"5","0.5","100","1600"\n'
         '"0.005","21","0.0004","0.5"\n".","1","1000",#TRUE#\n')
COLUMNS = ("outcome,message,stop_time_min,front_m,front_velocity_ms,runout_m,"
           "max_front_velocity_ms,max_final_depth_m,wall_s,scheme,stop_reason,at_rest,tail_m,"
           "deposit_length_m,mass_travel_m,mass_drop_m,front_drop_over_travel,beyond_bed,version")


def write_sweep(sweep, root, sweep_args, row_text):
    """DIR/big with the sweep.toml of `sweep_args` and a summary.csv of one line a case:
    row_text(case values, version) gives the columns after the case's own."""
    os.makedirs(root, exist_ok=True)
    with open(os.path.join(root, "slope.bed"), "w") as f:
        f.write(BED)
    with open(os.path.join(root, "base.prm"), "w") as f:
        f.write(PARAM)
    big = os.path.join(root, "big")
    # --slurm writes the sweep's description and its cases' values without running any.
    subprocess.run([sweep, "--param", "base.prm"] + sweep_args +
                   ["--out-dir", "big", "--slurm", "--yes", "--quiet"],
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
            out.write(",".join(row) + "," + row_text(row, version) + "\n")
    for name in ("cases.csv", "sweep.sbatch"):
        os.remove(os.path.join(big, name))
