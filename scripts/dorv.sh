#!/usr/bin/env bash
# One command for a fresh Debian/Ubuntu machine: installs what is missing, builds, then either
# starts the desktop program on a ready example (run) or runs every test (test).
set -euo pipefail

usage() { echo "usage: scripts/dorv.sh run|test|build" >&2; exit 1; }
what=${1:-run}
case "$what" in run|test|build) ;; *) usage ;; esac

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${DORV_BUILD_DIR:-$root/build}
build=${build%/}

# --- packages -------------------------------------------------------------------------------
# The second line is the Python module (import dorv) and its tests, notebook and pip install.
packages=(g++ cmake ninja-build pkg-config python3 qt6-base-dev libgl-dev libgtest-dev libgmock-dev
          libbenchmark-dev qt6-svg-dev nlohmann-json3-dev python3-matplotlib libcli11-dev
          libtomlplusplus-dev libssl-dev libgdal-dev libproj-dev gdal-bin slurmctld slurmd chromium
          slurm-client munge xvfb xauth clang-format
          python3-dev pybind11-dev python3-numpy python3-pandas python3-scipy python3-pytest
          python3-nbclient python3-nbformat python3-ipykernel python3-venv python3-setuptools)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "== installing: ${missing[*]}"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

# --- layout ---------------------------------------------------------------------------------
# Every C++ file keeps the tree's layout (.clang-format). Checked before anything is built, so that
# a file that drifted fails the test command at once, by name.
if [ "$what" = test ]; then
  echo "== checking the layout of the C++ files (clang-format)"
  if ! layout=$(cd "$root" && find src tests bench tools -type f \( -name '*.h' -o -name '*.cpp' \) \
                  -print0 | sort -z | xargs -0 clang-format --dry-run -Werror 2>&1); then
    echo "== laid out otherwise than .clang-format says (clang-format -i lays them out):" >&2
    grep -o -E '^[^:]+\.(h|cpp):[0-9]+:[0-9]+: error' <<<"$layout" | cut -d: -f1 | sort -u |
      sed 's/^/  /' >&2
    exit 1
  fi
fi

# --- build ----------------------------------------------------------------------------------
# configure_and_build DIR CMAKE-ARGS...
configure_and_build() {
  local dir=$1
  shift
  echo "== building in $dir"
  mkdir -p "$dir"
  local log="$dir/configure.log"
  if ! cmake -S "$root" -B "$dir" -G Ninja "$@" >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
  # Whatever optional part configure had to leave out (a missing tool or library) is said aloud.
  if grep -q -E "CMake Warning|not found" "$log"; then
    echo "== configure left something out:" >&2
    grep -E -A4 "CMake Warning|not found" "$log" >&2
  fi
  cmake --build "$dir"
}
configure_and_build "$build" -DCMAKE_BUILD_TYPE=Release

case "$what" in
  build) exit 0 ;;
  test)
    echo "== running every test"
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
    # The same tests once more, built with AddressSanitizer and UndefinedBehaviorSanitizer: a
    # stray read, a leak or an overflow fails the test that caused it. DORV_SANITIZE=0 skips it.
    # The window and figure tests are left to the pass above (DORV_UI=OFF): they need Qt and its
    # offscreen platform, which are not built for the sanitizers. The Slurm test runs here too
    # (it skips itself where Slurm is missing). -ffp-contract=off stays, as the numerics layer
    # sets it for every target. The Python module is left out: an instrumented extension cannot
    # be loaded into an interpreter that is not.
    if [ "${DORV_SANITIZE:-1}" = 0 ]; then
      echo "== sanitizer pass skipped (DORV_SANITIZE=0)"
      exit 0
    fi
    sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
    # GCC's flow analysis warns of uninitialised values in instrumented standard library code
    # (std::function inside std::regex) that are set on every path.
    cxxflags="$sanitize -fno-omit-frame-pointer -Wno-maybe-uninitialized"
    configure_and_build "$build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORV_UI=OFF \
      -DDORV_BENCH=OFF -DDORV_PYTHON=OFF "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$sanitize"
    echo "== running every test without the windows, under the sanitizers"
    # A test that hangs is stopped rather than left to hold up the run: the slowest takes under
    # a minute instrumented, the whole pass about a minute on 15 cores. The calibration's coverage
    # check is a statistic of many whole calibrations, whose code the sweep tests run here.
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
    exec ctest --test-dir "$build-asan" --output-on-failure -j "$(nproc)" --timeout 300 -LE coverage
    ;;
  run)
    # A working folder of its own, seeded once with the example: the program keeps its
    # parameter file in the folder it is started in.
    work=${DORV_WORK_DIR:-$root/run}
    mkdir -p "$work/results"
    if [ ! -f "$work/dorvparm.prm" ]; then
      cp "$root/examples/slope.bed" "$work/slope.bed"
      # The example's bed and output paths made absolute for this folder (CR LF kept); the
      # folder's name is taken literally, whatever characters it holds.
      shopt -u patsub_replacement 2>/dev/null || true
      param=$(<"$root/examples/hb/dorvparm.prm")
      param=${param/\"examples\/slope.bed\"/\"$work\/slope.bed\"}
      param=${param/$'\n'\".\",/$'\n'\"$work\/results\",}
      printf '%s\n' "$param" > "$work/dorvparm.prm"
      echo "== seeded $work with the example (bed file slope.bed, results into results/)"
    fi
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      echo "No display found: start this from a desktop session (or under xvfb-run)." >&2
      exit 1
    fi
    cd "$work"
    exec "$build/dorv"
    ;;
esac
