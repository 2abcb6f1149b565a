#!/usr/bin/python3
"""A sweep folder whose summary holds a row for every case of a big grid, for measuring what
resuming the sweep and plotting its summary cost in memory.

    bench/big_summary.py DORV_SWEEP DIR [TAU_COUNT GAMMA_COUNT]

DIR gets base.prm, a bed, and DIR/big with sweep.toml and a summary.csv of TAU_COUNT x
GAMMA_COUNT rows (1000 x 1000 by default: about 300 MB), every case finished, one in a
thousand refused with a quoted message. Then

    /usr/bin/time -v DORV_SWEEP --sweep DIR/big/sweep.toml --out-dir DIR/big --yes --quiet
    /usr/bin/time -v dorv-plot --sweep DIR/big/summary.csv --out-dir DIR/figures

resume the sweep (nothing is left to run) and draw its figures; "Maximum resident set size" is
the peak memory.
"""

import sys

from synthetic_sweep import write_sweep


def row_text(row, version):
    n = int(row[0])
    tau = float(row[1])
    front = 470.3458085420413 - tau * 0.6061
    if n % 1000 == 0:
        return ('refused,"txtBedFile: ""%s"", not found, %d",,,,,,,0.000,implicit,,,,,,,,,%s'
                % ("x.bed", n, version))
    return ("complete,,0.5000066666660268,%r,17.09980765724468,%r,17.09980765724468,"
            "1.6925317959658184,0.090,implicit,end_time,false,-61.331219957786836,"
            "531.6770284998281,152.24266198471574,18.515986662376633,0.10000000000000002,"
            "false,%s" % (front, front - 100, version))


def main():
    sweep, root = sys.argv[1], sys.argv[2]
    taus = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    gammas = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
    write_sweep(sweep, root, ["--vary", "TauY=10:200:%d" % taus,
                              "--vary", "GammaR=0.5:50:%d" % gammas], row_text)


if __name__ == "__main__":
    main()
