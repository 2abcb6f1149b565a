"""What the Python module's tests share: the repository, the commands, and runs of dorv-batch
and dorv-sweep to hold the module against."""

import csv
import io
import os
import re
import subprocess

import pytest

SOURCE_DIR = os.environ.get("DORV_SOURCE_DIR",
                            os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
BATCH = os.environ.get("DORV_BATCH_EXE", os.path.join(SOURCE_DIR, "build", "dorv-batch"))
SWEEP = os.environ.get("DORV_SWEEP_EXE", os.path.join(SOURCE_DIR, "build", "dorv-sweep"))
HB_PARAM = os.path.join(SOURCE_DIR, "examples", "hb", "dorvparm.prm")
BILINEAR_PARAM = os.path.join(SOURCE_DIR, "examples", "bilinear", "dorvparm.prm")
SLOPE_BED = os.path.join(SOURCE_DIR, "examples", "slope.bed")


@pytest.fixture(autouse=True)
def in_source_dir(monkeypatch):
    """The examples name their bed relative to the repository, as dorv-batch is run from there."""
    monkeypatch.chdir(SOURCE_DIR)


def batch(*args):
    """dorv-batch's exit status, stdout and stderr."""
    p = subprocess.run([BATCH, "--quiet", *args], capture_output=True, text=True,
                       stdin=subprocess.DEVNULL)
    return p.returncode, p.stdout, p.stderr


def batch_refusal(stderr):
    """(box, message) of dorv-batch's refusal line 'dorv-batch: txtBox: message'."""
    m = re.match(r"dorv-batch: (txt\w+): (.*)$", stderr.strip().splitlines()[-1])
    return (m.group(1), m.group(2)) if m else (None, stderr.strip().splitlines()[-1])


def without_date(sheet_bytes):
    """A sheet's bytes less the date and time of its first record."""
    return re.sub(rb"#\d{4}-\d\d-\d\d \d\d:\d\d:\d\d#", b"#date#", sheet_bytes, count=1)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def rows_less_wall(summary):
    """A summary's rows, header first, less the wall_s column, which no two runs share."""
    table = list(csv.reader(io.StringIO(summary)))
    wall = table[0].index("wall_s")
    return [r[:wall] + r[wall + 1:] for r in table]


@pytest.fixture
def short_case(tmp_path):
    """The example case ended at one minute, saved beside the test as its parameter file."""
    import dorv
    case = dorv.Case.from_param_file(HB_PARAM)
    case.end_time = 1.0
    case.to_param_file(tmp_path / "short.prm")
    return dorv.Case.from_param_file(tmp_path / "short.prm")
