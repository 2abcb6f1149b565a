"""Paths handed to the module: a NUL byte in any of them is refused before anything is written,
as Python's own open() refuses it, where the engine would stop the name there and use another."""

import errno
import os
import stat

import numpy as np
import pytest

import dorv
from conftest import HB_PARAM, SLOPE_BED


def short_case():
    case = dorv.Case.from_param_file(HB_PARAM)
    case.end_time = 0.1
    return case


# (what is called, the argument named); each is given tmp_path to write into.
CALLS = [
    (lambda d: dorv.run(short_case().copy(bed=SLOPE_BED + "\0/no/such")), "bed"),
    (lambda d: dorv.run(short_case().copy(bed=os.fsencode(SLOPE_BED) + b"\0x")), "bed"),
    (lambda d: dorv.run(short_case(), out_dir=d, out_file="o.csv\0junk"), "out_file"),
    (lambda d: dorv.run(short_case(), out_dir=d, front_file="f.csv\0junk", tidy=True),
     "front_file"),
    (lambda d: dorv.run(short_case(), out_dir=str(d) + "\0/elsewhere"), "out_dir"),
    (lambda d: dorv.run(short_case().copy(param_file=str(d / "p.prm\0x"))), "param_file"),
    (lambda d: dorv.write_bed(str(d / "w.bed\0junk"), [0, 100], [10, 0]), "path"),
    (lambda d: short_case().to_param_file(str(d / "p.prm\0junk")), "path"),
    (lambda d: short_case().copy(bed=SLOPE_BED + "\0x").to_param_file(d / "p.prm"), "bed"),
    (lambda d: dorv.read_bed(SLOPE_BED + "\0junk"), "path"),
    (lambda d: dorv.Case.from_param_file(HB_PARAM + "\0junk"), "path"),
    (lambda d: dorv.read_run(str(d) + "\0junk"), "folder"),
    (lambda d: dorv.read_run(d, source="sheets", out_file="o\0x"), "out_file"),
    (lambda d: dorv.sweep(short_case().copy(bed=SLOPE_BED + "\0x"), vary={"tau_y": [90]}),
     "bed"),
]


@pytest.mark.parametrize("call,name", CALLS, ids=[f"{k}-{n}" for k, (_, n) in enumerate(CALLS)])
def test_a_nul_in_a_path_is_a_value_error_naming_it_and_nothing_is_written(tmp_path, call, name):
    with pytest.raises(ValueError, match=f"^{name}: embedded null byte$"):
        call(tmp_path)
    assert list(tmp_path.iterdir()) == []


def test_a_bed_of_unequal_coordinates_is_refused_for_what_it_is(tmp_path):
    with pytest.raises(ValueError, match="3 locations x and 2 elevations z"):
        dorv.write_bed(tmp_path / "w.bed", [0, 50, 100], [10, 0])
    assert list(tmp_path.iterdir()) == []
    dorv.write_bed(tmp_path / "w.bed", np.array([[0, 10], [100, 0]]))
    assert dorv.read_bed(tmp_path / "w.bed").tolist() == [[0, 10], [100, 0]]


@pytest.mark.parametrize("table", ["profiles.csv", "front.csv", "cells.csv", "run.json"])
def test_a_tidy_table_where_a_fifo_is_is_refused_and_the_fifo_stays(tmp_path, table):
    os.mkfifo(tmp_path / table)
    with pytest.raises(dorv.ResultFileError) as e:
        dorv.run(short_case(), out_dir=tmp_path, tidy=True)
    assert str(e.value) == (f"Cannot replace {tmp_path / table}: it is not a regular file "
                            "(a device, a FIFO or a socket)")
    assert e.value.filename == str(tmp_path / table)
    assert [p.name for p in tmp_path.iterdir()] == [table]
    assert stat.S_ISFIFO(os.lstat(tmp_path / table).st_mode)


# (what writes a file, given its path); each writes beside nothing else.
WRITERS = [
    ("write_bed", lambda path: dorv.write_bed(path, [0, 100], [10, 0])),
    ("to_param_file", lambda path: short_case().to_param_file(path)),
]


@pytest.mark.parametrize("what,write", WRITERS, ids=[w[0] for w in WRITERS])
def test_a_file_the_package_cannot_write_is_an_oserror_with_its_errno_and_name(tmp_path, what,
                                                                               write):
    missing = tmp_path / "no" / "such" / "file"
    with pytest.raises(dorv.ResultFileError) as raised:
        write(missing)
    e = raised.value
    assert isinstance(e, OSError)
    assert (e.errno, e.filename) == (errno.ENOENT, str(missing))
    assert str(e) == e.message and "No such file or directory" in e.message
    assert list(tmp_path.iterdir()) == []

    # A folder in the file's place is refused before any call: no errno, the name still given.
    (tmp_path / "taken").mkdir()
    with pytest.raises(dorv.ResultFileError) as raised:
        write(tmp_path / "taken")
    assert (raised.value.errno, raised.value.filename) == (None, str(tmp_path / "taken"))
    assert list((tmp_path / "taken").iterdir()) == []
