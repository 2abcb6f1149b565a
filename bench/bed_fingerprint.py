#!/usr/bin/python3
"""dorv-bed on large tiled GeoTIFFs against windowed sampling with GDAL, at two file sizes and two
path lengths, so that one sees whether dorv-bed's time follows the path or the file.

  bench/bed_fingerprint.py DORV_BED [OTHER_DORV_BED] [--rounds N] [--dir DIR]

The grids (Float32, 256 by 256 tiles, 10 m cells, uncompressed) are made with gdal_create in a
scratch folder under DIR (default /tmp) and removed at the end: 0.4 GB (10000 by 10000 cells)
and 1.6 GB (20000 by 20000); about 2 GB of disk for the run. Each path runs diagonally from near
the grid's top left corner, 1, 25, 50 and 100 km long, sampled every 10 m (a cell).

"windowed" is a Python program that opens the grid with GDAL and reads the 2 by 2 nodes around
every sample (ReadRaster), interpolating bilinearly: the least that sampling the path costs. Its
wall time is taken as a whole process (with the interpreter's and GDAL's start) and from the
grid's opening to its last sample ("in-process"); dorv-bed's also as CPU time (user and system),
finer than the wall clock for what grows with the path. A second dorv-bed (e.g. an earlier build)
runs beside the first; every program is pinned to core DORV_BENCH_CORE (default 2), taken in
turn round after round; the figures are medians over the rounds (the page cache warm: each grid
is read whole once before the first round).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CORE = os.environ.get("DORV_BENCH_CORE", "2")
CELL = 10.0
SPACING = 10.0
SIZES = [("0.4 GB", 10000), ("1.6 GB", 20000)]
LENGTHS_KM = [1, 25, 50, 100]

WINDOWED = r"""
import math, struct, sys, time
from osgeo import gdal
grid, x0, y0, x1, y1, spacing = sys.argv[1], *map(float, sys.argv[2:7])
start = time.perf_counter()
ds = gdal.Open(grid)
band = ds.GetRasterBand(1)
gt = ds.GetGeoTransform()
length = math.hypot(x1 - x0, y1 - y0)
n = int(length // spacing)
total = 0.0
for k in range(n + 2):
    t = min(k * spacing, length) / length
    x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
    u = (x - gt[0]) / gt[1] - 0.5
    v = (y - gt[3]) / gt[5] - 0.5
    i, j = int(u), int(v)
    a, b, c, d = struct.unpack("4d", band.ReadRaster(i, j, 2, 2, buf_type=gdal.GDT_Float64))
    fu, fv = u - i, v - j
    total += (a * (1 - fu) + b * fu) * (1 - fv) + (c * (1 - fu) + d * fu) * fv
print(time.perf_counter() - start)
"""


def make_grid(folder, cells):
    name = os.path.join(folder, f"grid{cells}.tif")
    side = cells * CELL
    subprocess.run(["gdal_create", "-q", "-of", "GTiff", "-outsize", str(cells), str(cells),
                    "-bands", "1", "-ot", "Float32", "-burn", "-1000", "-co", "TILED=YES",
                    "-co", "BLOCKXSIZE=256", "-co", "BLOCKYSIZE=256", "-a_srs", "EPSG:32633",
                    "-a_ullr", "0", str(side), str(side), "0", name], check=True)
    # Into the page cache, so that no round pays for the disk.
    with open(name, "rb") as f:
        while f.read(1 << 24):
            pass
    return name


def path_of(cells, km):
    side = cells * CELL
    leg = km * 1000 / 2 ** 0.5
    x0, y0 = 1005.0, side - 1005.0
    return x0, y0, x0 + leg, y0 - leg


def timed(argv):
    """Wall time, CPU time and standard output of argv."""
    start = time.perf_counter()
    child = subprocess.Popen(["taskset", "-c", CORE] + argv, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    said, problems = child.stdout.read(), child.stderr.read()
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.stderr.write(problems)
        raise SystemExit(f"{argv[0]} failed with exit status {child.returncode}")
    return wall, usage.ru_utime + usage.ru_stime, said


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("bed", nargs="+", help="one or two dorv-bed programs")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--dir", default="/tmp")
    args = parser.parse_args()
    beds = [os.path.abspath(b) for b in args.bed]
    folder = tempfile.mkdtemp(prefix="dorv-bed-bench.", dir=args.dir)
    try:
        rows = []
        for size_name, cells in SIZES:
            print(f"making the {size_name} grid", file=sys.stderr, flush=True)
            grid = make_grid(folder, cells)
            for km in LENGTHS_KM:
                x0, y0, x1, y1 = path_of(cells, km)
                path = f"{x0},{y0}:{x1},{y1}"
                out = os.path.join(folder, "bench.bed")
                programs = [(f"dorv-bed {k + 1}",
                             [b, "--grid", grid, "--path", path, "--spacing", str(SPACING),
                              "--out", out]) for k, b in enumerate(beds)]
                programs.append(("windowed", ["/usr/bin/python3", "-c", WINDOWED, grid,
                                              str(x0), str(y0), str(x1), str(y1), str(SPACING)]))
                times = {label: [] for label, _ in programs}
                cpu = {label: [] for label, _ in programs}
                inside = []
                for r in range(args.rounds):
                    for label, argv in programs if r % 2 == 0 else reversed(programs):
                        wall, used, said = timed(argv)
                        times[label].append(wall)
                        cpu[label].append(used)
                        if label == "windowed":
                            inside.append(float(said))
                medians = {label: statistics.median(t) for label, t in times.items()}
                cpus = {label: statistics.median(t) for label, t in cpu.items()}
                rows.append((size_name, km, medians, cpus, statistics.median(inside)))
            for name in (grid, grid + ".aux.xml"):
                if os.path.exists(name):
                    os.remove(name)
        print(f"median wall time in seconds over {args.rounds} rounds, pinned to core {CORE}")
        names = [f"dorv-bed {k + 1}" for k in range(len(beds))]
        header = ["grid", "path"] + names + [f"cpu {k + 1}" for k in range(len(beds))] + [
            "windowed", "in-process"] + [f"ratio {k + 1}" for k in range(len(beds))]
        table = [header]
        for size_name, km, m, c, inside in rows:
            table.append([size_name, f"{km} km"] + [f"{m[n]:.3f}" for n in names] +
                         [f"{c[n]:.3f}" for n in names] +
                         [f"{m['windowed']:.3f}", f"{inside:.3f}"] +
                         [f"{m[n] / m['windowed']:.2f}" for n in names])
        widths = [max(len(row[i]) for row in table) for i in range(len(header))]
        for row in table:
            print("  ".join(c.rjust(w) for c, w in zip(row, widths)))
        print("dorv-bed N: wall time; cpu N: its user and system time; windowed: the sampling's wall "
              "time, in-process: of that from the grid's opening on; ratio N: dorv-bed's wall time "
              "over the windowed sampling's")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
