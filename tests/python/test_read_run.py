"""read_run of tidy tables that are not whole: each damage is a ResultFileError naming the file
and what is wrong where, never a shortened result passed off as the run's."""

import json
import shutil

import pytest

import dorv
from conftest import HB_PARAM, SLOPE_BED


@pytest.fixture(scope="module")
def written(tmp_path_factory):
    """A run's sheets and tidy tables, written once: 1 min, 21 front rows and 3 blocks of 21."""
    folder = tmp_path_factory.mktemp("run")
    case = dorv.Case.from_param_file(HB_PARAM)
    case.end_time, case.bed = 1.0, SLOPE_BED
    dorv.run(case, out_dir=folder, tidy=True)
    return folder


def cut_lines(name, keep):
    """The table with only its first `keep` lines (the header is line 1)."""
    def damage(folder):
        path = folder / name
        lines = path.read_bytes().splitlines(keepends=True)
        path.write_bytes(b"".join(lines[:keep]))
    return damage


def cut_bytes(name, drop):
    def damage(folder):
        path = folder / name
        path.write_bytes(path.read_bytes()[:-drop])
    return damage


def replaced(name, old, new, count=1):
    def damage(folder):
        path = folder / name
        data = path.read_bytes()
        assert old in data
        path.write_bytes(data.replace(old, new, count))
    return damage


def line_changed(name, number, change):
    def damage(folder):
        path = folder / name
        lines = path.read_bytes().split(b"\n")
        lines[number - 1] = change(lines[number - 1])
        path.write_bytes(b"\n".join(lines))
    return damage


def json_changed(change):
    def damage(folder):
        path = folder / "run.json"
        info = json.loads(path.read_text())
        change(info)
        path.write_text(json.dumps(info))
    return damage


def without_last_row(line):
    return b""


DAMAGES = {
    # Rows lost at the end: shorter than run.json says, and not at the run's end.
    "front without its last rows": (cut_lines("front.csv", 12), "front.csv",
                                    "11 rows where run.json has 22"),
    "profiles cut to the header": (cut_lines("profiles.csv", 1), "profiles.csv",
                                   "0 rows where run.json has 3 blocks of 21 nodes"),
    "profiles without the last block": (cut_lines("profiles.csv", 43), "profiles.csv",
                                        "42 rows where run.json has 3 blocks of 21 nodes"),
    # The last line cut inside a field: the number read would be another.
    "front cut inside its last field": (cut_bytes("front.csv", 2), "front.csv",
                                        "cut short: its last line has no end"),
    "profiles cut inside a field": (cut_bytes("profiles.csv", 30), "profiles.csv",
                                    "cut short"),
    "front empty": (cut_lines("front.csv", 0), "front.csv", "empty"),
    "a cell that is no number": (line_changed("front.csv", 5, lambda l: b"x" + l), "front.csv",
                                 "line 5: time_min 'x"),
    "a line of too few cells": (line_changed("profiles.csv", 7, lambda l: l[:l.rindex(b",")]),
                                "profiles.csv", "line 7: 6 cells where its header has 7"),
    "a row dropped inside": (line_changed("front.csv", 4, without_last_row), "front.csv",
                             "line 4: 1 cells"),
    "rows swapped": (line_changed("front.csv", 3, lambda l: l.replace(b",1,", b",5,")),
                     "front.csv", "line 3: row 5 where row 1 is due"),
    "a node missing": (line_changed("profiles.csv", 3, lambda l: l.replace(b",2,", b",3,", 1)),
                       "profiles.csv", "line 3: node 3 where node 2 is due"),
    "a column renamed": (replaced("front.csv", b"front_m", b"front"), "front.csv",
                         "line 1: no column front_m"),
    "bytes that are no UTF-8": (line_changed("front.csv", 2, lambda l: l + b"\xff"),
                                "front.csv", "is not UTF-8"),
    "run.json cut": (cut_bytes("run.json", 100), "run.json", "not JSON"),
    "run.json not an object": (lambda f: (f / "run.json").write_text("[1, 2]"), "run.json",
                               "not a JSON object"),
    "run.json of bytes that are no UTF-8": (replaced("run.json", b'"dorv"', b'"\xff\xfe"'),
                                            "run.json", "is not UTF-8"),
    "run.json without its row count": (json_changed(lambda i: i.pop("front_rows")), "run.json",
                                       "front_rows: a count"),
    "run.json with a count of text": (json_changed(lambda i: i.update(profile_blocks="3")),
                                      "run.json", "profile_blocks: a count, not \"3\""),
    "run.json without its inputs": (json_changed(lambda i: i.update(inputs=[])), "run.json",
                                    "inputs: the inputs"),
    "run.json without a node count": (json_changed(lambda i: i["inputs"].pop("Nodes")),
                                      "run.json", "inputs.Nodes: a whole number"),
    "run.json with another node count": (json_changed(lambda i: i["inputs"].update(Nodes=20)),
                                         "profiles.csv", "3 blocks of 20 nodes"),
    "run.json with another end": (json_changed(lambda i: i.update(stop_time_min=0.5)),
                                  "profiles.csv", "is not the run's end at 0.5 min"),
    "run.json without a measure": (json_changed(lambda i: i.pop("runout_m")), "run.json",
                                   "no runout_m"),
    "run.json with a bed of no points": (json_changed(lambda i: i["bed"].update(path=None,
                                                                                 points=[[1]])),
                                         "run.json", "bed.points"),
}


@pytest.mark.parametrize("name", DAMAGES)
def test_a_damaged_tidy_table_is_a_result_file_error_naming_it_and_where(written, tmp_path,
                                                                         name):
    damage, damaged, says = DAMAGES[name]
    folder = tmp_path / "copy"
    shutil.copytree(written, folder)
    damage(folder)
    before = {p.name: p.read_bytes() for p in folder.iterdir()}
    with pytest.raises(dorv.ResultFileError) as e:
        dorv.read_run(folder)
    assert e.value.filename == str(folder / damaged)
    assert str(e.value).startswith(f"{folder / damaged}: ")
    assert says in str(e.value)
    # Read, not mended.
    assert {p.name: p.read_bytes() for p in folder.iterdir()} == before


def test_the_undamaged_tables_read_whole(written):
    res = dorv.read_run(written)
    assert res.source == "tidy" and len(res.front) == 22 and res.depth.shape == (3, 21)
    assert res.front[-1, 0] == res.stop_time_min == res.profile_times[-1]
