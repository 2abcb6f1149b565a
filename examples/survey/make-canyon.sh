#!/usr/bin/env bash
# Makes a synthetic survey in FOLDER (no survey data ships with DORV): canyon.tif, a bathymetry
# grid of a slope falling 1 in 30 with a steep step 3 km down, ripples and a winding canyon
# cut into it (GeoTIFF, WGS 84 / UTM zone 33N, 50 m cells), track.csv, the path down the canyon's axis, and dorvparm.prm, a case whose
# bed is canyon.bed beside it. The grid is written as an ASCII grid first and turned into a
# GeoTIFF by gdal_translate (gdal-bin).
#
#   examples/survey/make-canyon.sh FOLDER
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: examples/survey/make-canyon.sh FOLDER" >&2; exit 1; }
command -v gdal_translate >/dev/null || {
  echo "make-canyon.sh: gdal_translate not found (Debian: gdal-bin)" >&2; exit 1; }
out=$1
mkdir -p "$out"

python3 - "$out" <<'PY'
import math, sys
out = sys.argv[1]
# 10 km by 10 km, nodes at the centres of 50 m cells; the corner at (500000, 4000000).
cols = rows = 200
cell = 50.0
x0, y0 = 500000.0, 4000000.0

def axis(x):
    """The canyon's axis: northing at easting x."""
    return y0 + 5000 + 1200 * math.sin((x - x0) / 2500)

def depth_below_sea(x, y):
    dx = x - x0
    slope = 200 + 0.035 * dx + 60 * math.tanh((dx - 3000) / 600)
    ripples = 2 * math.sin(dx / 170) * math.cos((y - y0) / 230)
    canyon = 60 * math.exp(-((y - axis(x)) / 400) ** 2)
    return slope + ripples + canyon

with open(f"{out}/canyon.asc", "w") as f:
    f.write(f"ncols {cols}\nnrows {rows}\nxllcorner {x0}\nyllcorner {y0}\n"
            f"cellsize {cell}\nNODATA_value -9999\n")
    for j in range(rows):
        y = y0 + (rows - j - 0.5) * cell  # the first row is the northern one
        f.write(" ".join(f"{-depth_below_sea(x0 + (i + 0.5) * cell, y):.3f}"
                         for i in range(cols)) + "\n")

with open(f"{out}/track.csv", "w") as f:
    f.write("easting,northing\n")
    for k in range(0, 19):
        x = x0 + 300 + k * 500
        f.write(f"{x:.1f},{axis(x):.1f}\n")
PY

gdal_translate -q -of GTiff -a_srs EPSG:32633 "$out/canyon.asc" "$out/canyon.tif"
rm -f "$out/canyon.asc" "$out/canyon.prj"

# A Herschel-Bulkley mud of 400 m laid 1 km down the canyon, run for 20 minutes; the bed file
# is found beside the parameter file.
printf '"1000","400","12","canyon.bed"\r\n"5","0.5","100","1600"\r\n' > "$out/dorvparm.prm"
printf '"0.005","21","0.0004","20"\r\n".","2","1000",#TRUE#\r\n' >> "$out/dorvparm.prm"
echo "$out/canyon.tif"
echo "$out/track.csv"
echo "$out/dorvparm.prm"
