#!/bin/sh
# The whole back-analysis and hazard of a mapped slide, from the grid to the report, each stage
# timed: the bed sampled from a GeoTIFF of a canyon along its thalweg (dorv-bed), the yield
# strength and reference strain rate calibrated against the observed runout and deposit length
# (dorv-sweep --calibrate at its defaults: 100 members, a budget of 1000 cases), N cases drawn
# from the posterior (2000 unless given) with the next failure's length and thickness drawn anew
# and two cables asked for (--at), and the reports of both (dorv-plot --report), on JOBS cores
# (4 unless given). The grid (bench/canyon.py) and the observation (the hidden rheology, TauY
# 330 Pa and GammaR 5 1/s, run at the proposed step) are made first, and the hidden rheology's
# own hazard for the same failures last, both untimed. Prints each stage's wall time, the
# whole, and the whole estimated on 15 cores from the cases' summed run time.
#
#   bench/backanalysis.sh [N [JOBS]]     (BUILD=build by default; KEEP=DIR keeps the folders)
set -eu
N=${1:-2000}
JOBS=${2:-4}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
for exe in dorv-bed dorv-batch dorv-sweep dorv-plot; do
  [ -x "$BUILD/$exe" ] || { echo "backanalysis.sh: no $BUILD/$exe; build first" >&2; exit 2; }
done
if [ -n "${KEEP:-}" ]; then
  OUT=$KEEP
  mkdir -p "$OUT"
else
  OUT=$(mktemp -d "${TMPDIR:-/tmp}/dorv-backanalysis.XXXXXX")
  trap 'rm -rf "$OUT"' EXIT
fi
cd "$OUT"
now() { date +%s.%N; }
fail() { cat "$1" >&2; exit 1; }
# The deposit 300 m down the thalweg, 600 m long and 20 m thick; an hour of flow, 21 nodes.
base() {
  printf '"300","%s","%s","canyon.bed"\r\n"%s","0.5","%s","1600"\r\n"0.005","21","0.0004","60"\r\n".","1","1000",#TRUE#\r\n' \
    "$1" "$2" "$3" "$4"
}

/usr/bin/python3 "$ROOT/bench/canyon.py" canyon.tif thalweg.csv
"$BUILD/dorv-bed" --grid canyon.tif --path-file thalweg.csv --spacing 20 --simplify 0.5 --out canyon.bed \
  >/dev/null 2>bed.err || fail bed.err
base 600 20 5 330 >hidden.prm
mkdir -p hidden
"$BUILD/dorv-batch" --param hidden.prm --out-dir hidden --scheme implicit --step proposal --tidy --quiet \
  >/dev/null 2>hidden.err || fail hidden.err
read -r runout length <<EOF
$(/usr/bin/python3 -c "import json; j = json.load(open('hidden/run.json')); print('%.1f %.1f' % (j['runout_m'], j['deposit_length_m']))")
EOF
rm -f canyon.bed canyon.bed.path.json

t0=$(now)
"$BUILD/dorv-bed" --grid canyon.tif --path-file thalweg.csv --spacing 20 --simplify 0.5 --out canyon.bed \
  >/dev/null 2>bed.err || fail bed.err
t1=$(now)
base 600 20 5 100 >base.prm
"$BUILD/dorv-sweep" --param base.prm --vary TauY=100:3000:log --vary GammaR=0.5:50:log --calibrate \
  --target-runout "$runout:30" --target-length "$length:30" --jobs "$JOBS" --quiet --out-dir cal \
  >cal.log 2>cal.err || fail cal.err
t2=$(now)
"$BUILD/dorv-sweep" --param base.prm --sample "posterior:cal:$N" --vary InitLen=uniform:400:800 \
  --vary Dmax=uniform:15:30 --at 4800=cable-A,6500=cable-B --jobs "$JOBS" --quiet --yes \
  --out-dir hazard >hazard.log 2>hazard.err || fail hazard.err
t3=$(now)
"$BUILD/dorv-plot" --report cal >/dev/null 2>report.err || fail report.err
"$BUILD/dorv-plot" --report hazard >/dev/null 2>>report.err || fail report.err
t4=$(now)
# What the hidden rheology gives for the same failures, untimed: what the hazard should bracket.
"$BUILD/dorv-sweep" --param hidden.prm --sample "random:$N:7" --vary InitLen=uniform:400:800 \
  --vary Dmax=uniform:15:30 --at 4800=cable-A,6500=cable-B --jobs "$JOBS" --quiet --yes \
  --out-dir hidden-hazard >hidden-hazard.log 2>hidden-hazard.err || fail hidden-hazard.err

echo "observed: runout $runout m, deposit length $length m (one standard deviation 30 m each)"
grep -E "posterior of|TauY|GammaR|flow curve" cal.err | sed 's/^dorv-sweep: *//'
grep -E "^cable" hazard.log
grep -E "^cable" hidden-hazard.log | sed 's/^/hidden rheology: /'
/usr/bin/python3 - "$JOBS" "$t0" "$t1" "$t2" "$t3" "$t4" <<'PY'
import csv, sys
jobs = int(sys.argv[1])
t = [float(v) for v in sys.argv[2:]]
rows = {s: list(csv.DictReader(open(s + "/summary.csv"))) for s in ("cal", "hazard")}
busy = {s: sum(float(r["wall_s"]) for r in rows[s]) for s in rows}
stages = [("dorv-bed", t[1] - t[0], None), ("calibration", t[2] - t[1], "cal"),
          ("hazard", t[3] - t[2], "hazard"), ("reports", t[4] - t[3], None)]
for name, wall, s in stages:
    extra = ""
    if s:
        extra = "; %d cases, %.1f ms a case, %.1f s of runs (%.0f %% of %d cores busy)" % (
            len(rows[s]), 1000 * busy[s] / len(rows[s]), busy[s], 100 * busy[s] / wall / jobs, jobs)
    print("%-12s %7.2f s wall on %d jobs%s" % (name, wall, jobs, extra))
print("%-12s %7.2f s wall on %d jobs" % ("whole", t[4] - t[0], jobs))
# On 15 cores: the cases' run time spread over them at the same share of cores busy, the rest
# (the bed, the reports, each sweep's start and end) as measured.
est = t[4] - t[0]
for name, wall, s in stages:
    if s:
        est += busy[s] * (1 / 15 - 1 / jobs) / (busy[s] / wall / jobs)
print("%-12s %7.2f s estimated on 15 cores" % ("whole", est))
PY
