"""dorv.run on threads: 60 cases of the example on one thread, then on a ThreadPoolExecutor of 15
(or --threads) threads; prints both wall times and the speed-up. The GIL is released while a
case steps, so the threads run side by side. For comparison, the same cases as one dorv.sweep on
as many of the engine's own threads.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_threads.py [--threads 15] [--cases 60]

Each case is the example of examples/hb with its own yield strength, over --end-time minutes
(2 by default). Run it on an idle machine: other work on the cores shows as lost speed-up.
"""

import argparse
import os
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import dorv

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--threads", type=int, default=15)
    parser.add_argument("--cases", type=int, default=60)
    parser.add_argument("--end-time", type=float, default=2.0)
    parser.add_argument("--repeat", type=int, default=3, help="best of this many")
    args = parser.parse_args()

    base = dorv.Case.from_param_file(os.path.join(ROOT, "examples", "hb", "dorvparm.prm"))
    base.bed = os.path.join(ROOT, "examples", "slope.bed")
    base.end_time = args.end_time
    cases = [base.copy(tau_y=t) for t in np.linspace(60, 400, args.cases)]

    def one_thread():
        return [dorv.run(c) for c in cases]

    def pool():
        with ThreadPoolExecutor(max_workers=args.threads) as executor:
            return list(executor.map(dorv.run, cases))

    def best(work):
        times = []
        for _ in range(args.repeat):
            start = time.perf_counter()
            results = work()
            times.append(time.perf_counter() - start)
        return min(times), results

    # The same cases as a sweep on as many threads of the engine's own, without Python between
    # them: what the machine gives at the moment, to read the pool's figure against.
    taus = ",".join(dorv._case.number_text("tau_y", c.tau_y) for c in cases)

    def engine_threads():
        return dorv.sweep(base, vary={"tau_y": taus}, jobs=args.threads)

    alone, a = best(one_thread)
    together, b = best(pool)
    swept, _ = best(engine_threads)
    assert all(np.array_equal(x.front, y.front) for x, y in zip(a, b))
    print(f"dorv {dorv.__version__}: {args.cases} cases of {args.end_time:g} min, "
          f"{os.cpu_count()} cores")
    print(f"  1 thread:                        {alone:7.3f} s")
    print(f"  ThreadPoolExecutor, {args.threads:2d} threads:  {together:7.3f} s  "
          f"speed-up {alone / together:5.2f}x")
    print(f"  dorv.sweep, {args.threads:2d} engine threads:  {swept:7.3f} s  "
          f"speed-up {alone / swept:5.2f}x")


if __name__ == "__main__":
    main()
