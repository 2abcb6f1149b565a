"""Runs dorv-batch on a case written into a temporary folder and reads back its two sheets.

Only the sheets are read, as a user of the program would read them: locations, depths and
velocities in their printed digits. Nothing here knows how the program computes them."""
import json, math, os, subprocess, sys, tempfile
from dataclasses import dataclass, field

GRAVITY = 9.81
OUT_OF_GAS = "Ran out of gas.  Return or Exit."
COMPLETE = "Calculations complete. Return or Exit"
EXIT_UNSOUND = 5

# Half a unit of the last printed digit: locations carry three decimals, depths eight.
X_PRINT = 0.0005
D_PRINT = 0.5e-8


def proposed_step(length, nodes):
    """The time step the input form proposes for a deposit of this length and node count, as
    it writes it into the time step box (seven decimals)."""
    s = 0.0006 * math.sqrt(length / (nodes - 1) / GRAVITY)
    return float("%.7f" % s)


@dataclass
class Case:
    """One run: the input boxes as numbers, the bed as (location, elevation) points."""
    bed: list
    XTail: float = 0.0
    InitLen: float = 100.0
    Dmax: float = 10.0
    GammaR: float = 5.0
    HBExp: float = 1.0
    TauY: float = 100.0
    RhoMud: float = 1600.0
    Rhoambient: float = 1000.0
    ArtVisc: float = 0.005
    Nodes: int = 21
    DeltaT: float = 0.0  # 0: the proposed step
    EndTime: float = 1.0
    WriteOutPeriod: float = 0.1
    HB: bool = True

    def step(self):
        return self.DeltaT or proposed_step(self.InitLen, self.Nodes)

    def elevation_at(self, x):
        b = self.bed
        k = 0
        while k + 2 < len(b) and x >= b[k + 1][0]:
            k += 1
        (x0, z0), (x1, z1) = b[k], b[k + 1]
        return z0 + (z1 - z0) * (x - x0) / (x1 - x0)


@dataclass
class Block:
    time: float
    x: list
    depth: list
    velocity: list


@dataclass
class Result:
    exit: int
    status: str  # the last line on stdout
    stderr: str
    blocks: list = field(default_factory=list)
    front: list = field(default_factory=list)  # (time, location, velocity)
    notes: list = field(default_factory=list)  # closing records of the output sheet
    front_notes: list = field(default_factory=list)  # and of the front sheet
    run_json: dict = None  # run.json, when the run wrote it

    @property
    def last(self):
        return self.blocks[-1]

    def front_at(self, t):
        return next(f for f in self.front if f[0] >= t - 0.00015)


def fmt(v):
    return repr(float(v)) if v != int(v) else str(int(v))


def write_case(folder, case):
    bed = os.path.join(folder, "bed.txt")
    with open(bed, "w", newline="") as f:
        f.write("%d\r\n" % len(case.bed))
        f.writelines("%s %s\r\n" % (fmt(x), fmt(z)) for x, z in case.bed)
    q = lambda *xs: ",".join('"%s"' % x for x in xs)
    c = case
    lines = [q(fmt(c.XTail), fmt(c.InitLen), fmt(c.Dmax), bed),
             q(fmt(c.GammaR), fmt(c.HBExp), fmt(c.TauY), fmt(c.RhoMud)),
             q(fmt(c.ArtVisc), c.Nodes, "%.10g" % c.step(), fmt(c.EndTime)),
             q(folder, fmt(c.WriteOutPeriod), fmt(c.Rhoambient)) + ("," + ("#TRUE#" if c.HB else "#FALSE#"))]
    param = os.path.join(folder, "dorvparm.prm")
    with open(param, "w", newline="") as f:
        f.writelines(l + "\r\n" for l in lines)
    return param


def records(path):
    text = open(path, newline="", encoding="latin-1").read()
    assert text.endswith("\r\n"), path + " does not end with CR LF"
    return [[x.strip('"') for x in line.split(",")] if line else [] for line in text.split("\r\n")[:-1]]


def read_output_sheet(path, nodes):
    """The profile blocks: a "Time = 0.000min" record, a column-title record, one record per
    node, an empty record. Anything after the last block is a closing note."""
    recs = records(path)
    blocks, notes, k = [], [], 8
    while k < len(recs):
        r = recs[k]
        if len(r) == 1 and r[0].startswith("Time = ") and r[0].endswith("min"):
            rows = recs[k + 2:k + 2 + nodes]
            assert len(rows) == nodes and all(len(row) == 3 for row in rows), "short block at record %d" % k
            assert recs[k + 2 + nodes] == [], "block at record %d not closed by an empty record" % k
            blocks.append(Block(float(r[0][7:-3]), [float(a) for a, _, _ in rows],
                                [float(d) for _, d, _ in rows], [float(u) for _, _, u in rows]))
            k += nodes + 3
        else:
            notes.append(",".join(r))
            k += 1
    return blocks, notes


def read_front_sheet(path):
    """The front records (time, location, velocity) and any closing note after them."""
    recs = records(path)[9:]
    return ([tuple(float(v) for v in r) for r in recs if len(r) == 3],
            [",".join(r) for r in recs if len(r) != 3])


def run(exe, case, scheme=None, options=()):
    """The case run through dorv-batch, with its default (classic) Herschel-Bulkley scheme or
    with `--scheme` SCHEME; `options` are further arguments. With --tidy among them, run.json
    is read into `run_json`."""
    with tempfile.TemporaryDirectory() as folder:
        param = write_case(folder, case)
        args = [exe, "--param", param, "--quiet"] + (["--scheme", scheme] if scheme else []) + list(options)
        p = subprocess.run(args, capture_output=True, text=True)
        result = Result(p.returncode, (p.stdout.rstrip("\n").split("\n") or [""])[-1], p.stderr)
        if os.path.exists(os.path.join(folder, "run.json")):
            with open(os.path.join(folder, "run.json"), encoding="utf-8") as f:
                result.run_json = json.load(f)
        out, front = os.path.join(folder, "outfile.csv"), os.path.join(folder, "frntfile.csv")
        if os.path.exists(out):
            result.blocks, result.notes = read_output_sheet(out, case.Nodes)
        if os.path.exists(front):
            result.front, result.front_notes = read_front_sheet(front)
    return result


def run_checks(checks, failures):
    """A check script's command line: --list names its checks for CTest; EXE [NAME...] runs them
    (all by default) against EXE and exits 1 if any failed."""
    if sys.argv[1:] == ["--list"]:
        print(";".join(checks))
        sys.exit(0)
    exe, names = sys.argv[1], sys.argv[2:] or list(checks)
    for name in names:
        print("== " + name)
        checks[name](exe)
    sys.exit(1 if failures else 0)
