#!/bin/sh
# A back-analysis and the hazard drawn from it on the example's sixty-minute case: the posterior
# of the yield strength and the reference strain rate (TauY 50..500 Pa, GammaR 0.5..50 1/s on a
# log scale) given a runout of 1791.5 m known to 30 m, by dorv-sweep --calibrate at its defaults
# (100 members, a budget of 1000 cases), then N cases (500 unless given) drawn from it with the
# deposit's length and thickness drawn anew (InitLen 80..120 m, Dmax 8..12 m), on JOBS cores (15
# unless given). Prints the wall time of each and the posterior's closing lines.
#
#   bench/calibrate.sh [N [JOBS]]       (BUILD=build by default, from the repository root)
set -eu
N=${1:-500}
JOBS=${2:-15}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
SWEEP=$BUILD/dorv-sweep
[ -x "$SWEEP" ] || { echo "calibrate.sh: no $SWEEP; build first" >&2; exit 2; }
OUT=$(mktemp -d "${TMPDIR:-/tmp}/dorv-calibrate.XXXXXX")
trap 'rm -rf "$OUT"' EXIT
cd "$ROOT"
start=$(date +%s.%N)
"$SWEEP" --param examples/sweep/dorvparm-60min.prm --vary TauY=50:500 --vary GammaR=0.5:50:log \
  --calibrate --target-runout 1791.5:30 --jobs "$JOBS" --quiet --out-dir "$OUT/cal" \
  >"$OUT/cal.log" 2>"$OUT/cal.err" || { cat "$OUT/cal.err" >&2; exit 1; }
middle=$(date +%s.%N)
"$SWEEP" --param examples/sweep/dorvparm-60min.prm --sample "posterior:$OUT/cal:$N" \
  --vary InitLen=uniform:80:120 --vary Dmax=uniform:8:12 --jobs "$JOBS" --quiet --yes \
  --out-dir "$OUT/hazard" >"$OUT/hazard.log" || exit 1
end=$(date +%s.%N)
grep -v "^dorv-sweep: redrawn" "$OUT/cal.err" || true
awk -v s="$start" -v m="$middle" -v e="$end" -v c="$(($(wc -l <"$OUT/cal/summary.csv") - 1))" \
  -v n="$N" -v j="$JOBS" 'BEGIN { printf "calibration: %d cases on %d jobs, wall %.2f s\n", c, j, m - s;
                                  printf "hazard: %d cases on %d jobs, wall %.2f s\n", n, j, e - m }'
