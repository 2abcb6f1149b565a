#!/bin/sh
# Wall time of the example's whole dorv-batch run, before and after a change, in one sitting:
#   bench/compare-run.sh BEFORE_BATCH AFTER_BATCH [ROUNDS]
# BEFORE_BATCH and AFTER_BATCH are two builds of dorv-batch. Each round runs the case
# (DORV_RUN_PARAM, default examples/hb/dorvparm.prm) classic at the proposed step, implicit at
# the proposed step and implicit with --step auto, with one build and then the other, pinned
# to one core (DORV_BENCH_CORE, default 2), for ROUNDS rounds (default 3). Prints the median
# wall time of each side and the change.
exec /usr/bin/python3 "$(dirname "$0")/compare.py" runs "$@"
