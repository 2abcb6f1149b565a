#!/bin/sh
# A Monte-Carlo of the example's ten-minute case: N cases (1000 unless given) drawn by Latin
# hypercube from lognormal yield strength and reference strain rate around the example's 100 Pa
# and 5 1/s, Herschel-Bulkley with the implicit scheme at the step its answer allows (the sweep's
# default), run by dorv-sweep on JOBS cores (15 unless given).
# Prints the wall and CPU time of the sweep, the cases per CPU second and the count of cases per
# outcome. SCHEME (implicit unless given), PARAM (the parameter file, examples/hb/dorvparm.prm
# unless given) and LANES (dorv-sweep's default unless given) change the sweep.
#
#   bench/montecarlo.sh [N [SEED [JOBS]]]       (BUILD=build by default, from the repository root)
set -eu
N=${1:-1000}
SEED=${2:-1}
JOBS=${3:-15}
SCHEME=${SCHEME:-implicit}
PARAM=${PARAM:-examples/hb/dorvparm.prm}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
SWEEP=$BUILD/dorv-sweep
[ -x "$SWEEP" ] || { echo "montecarlo.sh: no $SWEEP; build first" >&2; exit 2; }
OUT=$(mktemp -d "${TMPDIR:-/tmp}/dorv-montecarlo.XXXXXX")
trap 'rm -rf "$OUT"' EXIT
# The parameter file names its bed relative to the repository root.
cd "$ROOT"
start=$(date +%s.%N)
if ! /usr/bin/time -f "%U %S" -o "$OUT/cpu" "$SWEEP" --param "$PARAM" --vary TauY=lognormal:100:1.3 --vary GammaR=lognormal:5:1.5 \
  --sample "lhs:$N:$SEED" --scheme "$SCHEME" --jobs "$JOBS" ${LANES:+--lanes "$LANES"} --quiet --yes \
  --out-dir "$OUT/sweep" >"$OUT/sweep.log"; then
  cat "$OUT/sweep.log" >&2
  exit 1
fi
end=$(date +%s.%N)
cases=$(($(wc -l <"$OUT/sweep/summary.csv") - 1))
/usr/bin/python3 - "$OUT/sweep/summary.csv" <<'PY'
import collections, csv, sys
rows = list(csv.DictReader(open(sys.argv[1], newline="")))
counts = collections.Counter(r["outcome"] for r in rows)
print("outcomes: " + ", ".join(f"{k} {v}" for k, v in sorted(counts.items())))
PY
cpu=$(awk '{ print $1 + $2 }' "$OUT/cpu")
awk -v s="$start" -v e="$end" -v n="$cases" -v j="$JOBS" -v c="$cpu" \
  'BEGIN { printf "%d cases on %d jobs: wall %.2f s, CPU %.2f s, %.2f cases per CPU second\n", n, j, e - s, c, n / c }'
[ "$cases" -eq "$N" ] || { echo "montecarlo.sh: $cases rows for $N cases" >&2; exit 1; }
