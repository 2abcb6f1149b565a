#!/bin/sh
# ns per node-step of the stepping benchmarks, before and after a change, in one sitting:
#   bench/compare.sh BEFORE_BENCH AFTER_BENCH [ROUNDS]
# BEFORE_BENCH and AFTER_BENCH are two builds of dorv_bench. Both run pinned to one core
# (DORV_BENCH_CORE, default 2), in turn for ROUNDS rounds (default 3), each round
# DORV_BENCH_REPETITIONS repetitions (default 5) of the benchmarks DORV_BENCH_FILTER selects
# (default every bare stepping benchmark). Prints the median and the least of each side and the
# changes.
exec /usr/bin/python3 "$(dirname "$0")/compare.py" kernels "$@"
