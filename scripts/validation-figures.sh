#!/usr/bin/env bash
# Regenerates the figures of docs/validation.md with dorv-batch and dorv-plot: the long Bingham
# layer on a uniform slope (three critical thicknesses deep: flows as a plug) and the same layer
# half a critical thickness deep (should stay at rest; the scheme tears it apart); then the physics
# options' closed-form checks against their closed forms (scripts/*_figure.py, options_figures.py).
# Needs a build (scripts/dorv.sh build); DORV_BUILD_DIR names another build folder.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${DORV_BUILD_DIR:-$root/build}
for exe in dorv-batch dorv-plot; do
  [ -x "$build/$exe" ] || { echo "validation-figures.sh: $build/$exe not found: build first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A uniform gradient of 0.1 under the whole flow, the bed of the validation suite.
printf '2\r\n-100 10\r\n5000 -500\r\n' > "$work/uniform.bed"

# case NAME DMAX NODES DELTAT ENDTIME INTERVAL TIMES
case_figures() {
  local name=$1 dmax=$2 nodes=$3 delt=$4 end=$5 every=$6 times=$7
  local dir="$work/$name"
  mkdir -p "$dir"
  printf '"0","2000","%s","%s"\r\n"0.1","1","1000","1600"\r\n"0.005","%s","%s","%s"\r\n"%s","%s","1000",#TRUE#\r\n' \
    "$dmax" "$work/uniform.bed" "$nodes" "$delt" "$end" "$dir" "$every" > "$dir/dorvparm.prm"
  "$build/dorv-batch" --param "$dir/dorvparm.prm" --quiet || true  # the thin layer ends unsound
  mkdir -p "$root/docs/figures/validation-$name"
  "$build/dorv-plot" --run "$dir" --times "$times" --out-dir "$root/docs/figures/validation-$name"
}

# Critical thickness 1000 / (600 * 9.81 * 0.1) = 1.699 m; the proposed time steps for 81 and 41
# nodes on 2000 m.
case_figures layer 5.09683995922528 81 0.0009578 2 0.25 "0,0.5,1,1.5,2"
case_figures thin 0.8494733265375467 41 0.0013546 3 0.1 "0,0.5,1,1.5"

# The example's deposit hydroplaning (Fr_c 0.3, factor 0.3), 41 nodes, the implicit scheme: the
# front figure marks where the head hydroplaned and draws its length (from front.csv).
hydro="$work/hydroplaning"
mkdir -p "$hydro"
# The bed of the suite's hydroplaning checks (RUNOUT_BED of tests/validation/options.py).
printf '5\r\n-100 10\r\n500 -50\r\n1000 -75\r\n3000 -85\r\n10000 -100\r\n' > "$work/steps.bed"
printf '"0","100","10","%s"\r\n"5","0.5","100","1600"\r\n"0.005","41","0.0003029","10"\r\n"%s","1","1000",#TRUE#\r\n' \
  "$work/steps.bed" "$hydro" > "$hydro/dorvparm.prm"
"$build/dorv-batch" --param "$hydro/dorvparm.prm" --quiet --scheme implicit --tidy \
  --set hydroplane_froude=0.3 hydroplane_factor=0.3
mkdir -p "$root/docs/figures/validation-hydroplaning"
"$build/dorv-plot" --run "$hydro" --bed "$work/steps.bed" --times "0,1,2,4,10" \
  --out-dir "$root/docs/figures/validation-hydroplaning"

# The physics options' closed-form checks as figures against their closed forms (the cases of
# tests/validation/options.py; matplotlib from Debian's python3).
/usr/bin/python3 "$root/scripts/remoulding_figure.py" --batch "$build/dorv-batch" >/dev/null
/usr/bin/python3 "$root/scripts/options_figures.py" --batch "$build/dorv-batch" >/dev/null
