#!/usr/bin/env bash
# Regenerates the example figures in docs/figures/ from the example run: the Herschel-Bulkley
# deposit of examples/hb on examples/slope.bed, ten simulated minutes.
# Needs a build (scripts/dorv.sh build); DORV_BUILD_DIR names another build folder.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${DORV_BUILD_DIR:-$root/build}
for exe in dorv-batch dorv-plot; do
  [ -x "$build/$exe" ] || { echo "example-figures.sh: $build/$exe not found: build first" >&2; exit 1; }
done

run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
cd "$root"  # the example's bed path is relative to the repository
"$build/dorv-batch" --param examples/hb/dorvparm.prm --out-dir "$run" --quiet
mkdir -p docs/figures
# Twenty times the thickness in the elevation view: the flow is under a metre thick on a slope
# 170 m high.
"$build/dorv-plot" --run "$run" --param examples/hb/dorvparm.prm --exaggerate 20 --out-dir docs/figures

# The worked example of dorv-bed: the synthetic canyon, its bed and a run on it on the map
# (canyon-bed and canyon-map); left out where dorv-bed or gdal_translate is missing.
if [ -x "$build/dorv-bed" ] && command -v gdal_translate >/dev/null; then
  survey="$run/canyon"
  examples/survey/make-canyon.sh "$survey" >/dev/null
  # From inside the survey's folder, so that the figures name the grid without a temporary path.
  (
    cd "$survey"
    "$build/dorv-bed" --grid canyon.tif --path-file track.csv --spacing 25 --simplify 0.25 \
      --out canyon.bed >/dev/null
    "$build/dorv-batch" --param dorvparm.prm --tidy --quiet >/dev/null
    "$build/dorv-plot" --bed canyon.bed >/dev/null
    "$build/dorv-plot" --run . --map >/dev/null
  )
  for name in bed map; do
    cp "$survey/$name.png" "docs/figures/canyon-$name.png"
    cp "$survey/$name.svg" "docs/figures/canyon-$name.svg"
  done
else
  echo "example-figures.sh: dorv-bed or gdal_translate missing: the canyon figures are left as they are" >&2
fi
