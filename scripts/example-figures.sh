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
