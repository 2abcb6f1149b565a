#!/usr/bin/python3
"""A sweep folder whose summary holds a Monte-Carlo sample of N cases, every runout and front
distinct, for measuring what the exceedance curve, its table and the report cost at a million
cases.

    bench/big_sample.py DORV_SWEEP DIR [N]

DIR gets base.prm, a bed, and DIR/big with sweep.toml and a summary.csv of N rows (a million by
default: about 330 MB) drawn by Latin hypercube from lognormal TauY and GammaR; the runout is a
smooth function of both, one case in fifty ran out of gas, one in 997 is unsound and one in 1009
refused. Then

    /usr/bin/time -v dorv-plot --sweep DIR/big/summary.csv --exceedance --at 1500 --out-dir DIR/figures
    /usr/bin/time -v dorv-plot --report DIR/big --out-dir DIR/report

draw its figures and its report; "Maximum resident set size" is the peak memory.
"""

import sys

from synthetic_sweep import write_sweep


def row_text(row, version):
    n = int(row[0])
    tau, gamma = float(row[1]), float(row[2])
    if n % 1009 == 0:
        return ('refused,"txtBedFile: ""%s"", not found, %d",,,,,,,0.000,implicit,,,,,,,,,%s'
                % ("x.bed", n, version))
    if n % 997 == 0:
        return ('unsound,"the thickness went negative",3.5,,,,,,0.010,implicit,unsound,,,,,,,,%s'
                % version)
    runout = 1500.0 * (100.0 / tau) ** 0.6 * (gamma / 5.0) ** 0.15
    front = runout + 100.0
    outcome, reason = ("out_of_gas", "end_time") if n % 50 == 0 else ("complete", "at_rest")
    return ("%s,,12.5,%r,0.01,%r,%r,1.6925317959658184,0.090,implicit,%s,true,"
            "%r,%r,%r,18.5,0.1,false,%s" % (outcome, front, runout, runout / 300.0, reason,
                                            front - 400.0, 400.0, runout / 2.0, version))


def main():
    sweep, root = sys.argv[1], sys.argv[2]
    n_cases = int(sys.argv[3]) if len(sys.argv) > 3 else 1000000
    write_sweep(sweep, root, ["--vary", "TauY=lognormal:100:1.3",
                              "--vary", "GammaR=lognormal:5:1.5",
                              "--sample", "lhs:%d:1" % n_cases], row_text)


if __name__ == "__main__":
    main()
