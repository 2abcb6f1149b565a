"""dorv.run against dorv-batch: the same sheets and tidy tables, the same refusals, and the
run kept in memory equal to what it wrote."""

import errno
import fcntl
import json
import math
import os
import pickle

import numpy as np
import pytest

import dorv
from conftest import (BILINEAR_PARAM, HB_PARAM, SLOPE_BED, batch, batch_refusal, read,
                      without_date)

# The sheets print their numbers to these decimals (time, location, depth, velocity).
FRONT_DECIMALS = (4, 4, 4)
PROFILE_DECIMALS = (3, 8, 8)

RUNS = {
    "hb": (HB_PARAM, {}, []),
    "bilinear": (BILINEAR_PARAM, {}, []),
    "hb_implicit": (HB_PARAM, {}, ["--scheme", "implicit"]),
    # A stiff deposit that stops before the end time.
    "out_of_gas": (HB_PARAM, {"tau_y": 400.0, "end_time": 20.0}, []),
    # Past the last bed point within the end time.
    "beyond_bed": (HB_PARAM, {"tau_y": 20.0, "end_time": 40.0}, []),
    # A step far too long: unsound.
    "unsound": (HB_PARAM, {"delta_t": 5.0, "end_time": 2.0}, []),
}


def printed_alike(values, printed, decimals):
    """Every value rounds to the sheet's printed number (and a printed NaN is a NaN)."""
    both_nan = np.isnan(values) & np.isnan(printed)
    close = np.abs(values - printed) <= 0.5 * 10.0 ** -decimals * (1 + 1e-9)
    return bool(np.all(both_nan | close))


def case_of(param, changes):
    case = dorv.Case.from_param_file(param)
    for name, value in changes.items():
        setattr(case, name, value)
    return case


def batch_run(tmp_path, case, extra, name="batch"):
    """The case written as a parameter file and run by dorv-batch --tidy into its own folder."""
    folder = tmp_path / name
    folder.mkdir()
    param = tmp_path / f"{name}.prm"
    case.to_param_file(param)
    status, out, err = batch("--param", str(param), "--out-dir", str(folder), "--tidy", *extra)
    return folder, status, err


@pytest.mark.parametrize("name", RUNS)
def test_a_run_writes_what_dorv_batch_writes_and_keeps_it_in_memory(tmp_path, name):
    param, changes, extra = RUNS[name]
    case = case_of(param, changes)
    scheme = extra[1] if extra else None
    theirs, status, err = batch_run(tmp_path, case, extra)
    ours = tmp_path / "module"
    ours.mkdir()
    res = dorv.run(case, out_dir=ours, tidy=True, scheme=scheme)

    assert status == (5 if name == "unsound" else 0), err
    # The sheets, byte for byte but the date; the tidy tables byte for byte.
    for sheet in ("outfile.csv", "frntfile.csv"):
        assert without_date(read(ours / sheet)) == without_date(read(theirs / sheet)), sheet
    for table in ("profiles.csv", "front.csv"):
        assert read(ours / table) == read(theirs / table), table
    a, b = (json.loads(read(d / "run.json")) for d in (ours, theirs))
    a.pop("date"), b.pop("date")
    assert a == b

    # In memory: the tidy tables' numbers exactly, and the sheets' to the printed digit.
    tidy = dorv.read_run(ours, source="tidy")
    for array in ("front", "profile_times", "x", "depth", "velocity"):
        assert np.array_equal(getattr(res, array), getattr(tidy, array), equal_nan=True), array
    sheets = dorv.read_run(theirs, source="sheets")
    assert res.front.shape == sheets.front.shape
    for column, decimals in enumerate(FRONT_DECIMALS):
        assert printed_alike(res.front[:, column], sheets.front[:, column], decimals), column
    # The sheet has no thickness at the nodes at time zero; profiles.csv (and the module) do.
    printed = {"x": PROFILE_DECIMALS[0], "depth": PROFILE_DECIMALS[1],
               "velocity": PROFILE_DECIMALS[2]}
    for array, decimals in printed.items():
        ours_, theirs_ = getattr(res, array), getattr(sheets, array)
        if array == "depth":
            ours_, theirs_ = ours_[1:], theirs_[1:]
        assert printed_alike(ours_, theirs_, decimals), array
    assert res.notes == sheets.notes


@pytest.mark.parametrize("name", [n for n in RUNS if n != "unsound"])
def test_the_measures_are_run_json_s_and_read_run_gives_the_same_result(tmp_path, name):
    param, changes, extra = RUNS[name]
    case = case_of(param, changes)
    res = dorv.run(case, out_dir=tmp_path, tidy=True, scheme=extra[1] if extra else None)
    back = dorv.read_run(tmp_path)
    assert back.source == "tidy"
    info = json.loads(read(tmp_path / "run.json"))
    for attr in dorv._result.END + dorv._result.MEASURES:
        mine, theirs = getattr(res, attr), getattr(back, attr)
        if isinstance(mine, float) and math.isnan(mine):
            assert math.isnan(theirs) and info[attr] is None, attr
        else:
            assert mine == theirs == info[attr], attr
    for array in ("front", "profile_times", "x", "depth", "velocity"):
        assert np.array_equal(getattr(res, array), getattr(back, array)), array
    assert res.notes == back.notes
    assert back.case == res.case.copy(out_path=str(tmp_path), param_file=None)


@pytest.mark.parametrize("until_rest, extra, ceiling",
                         [(1.5, ["--until-rest", "1.5"], 1.5), (True, ["--until-rest"], 5.0)])
def test_until_rest_runs_on_as_dorv_batch_does_and_says_so(tmp_path, until_rest, extra, ceiling):
    case = case_of(HB_PARAM, {"end_time": 0.5})
    theirs, status, err = batch_run(tmp_path, case, ["--scheme", "implicit", *extra])
    assert status == 0, err
    ours = tmp_path / "module"
    ours.mkdir()
    res = dorv.run(case, out_dir=ours, tidy=True, scheme="implicit", until_rest=until_rest)
    for sheet in ("outfile.csv", "frntfile.csv"):
        assert without_date(read(ours / sheet)) == without_date(read(theirs / sheet)), sheet
    a, b = (json.loads(read(d / "run.json")) for d in (ours, theirs))
    a.pop("date"), b.pop("date")
    assert a == b
    assert (res.until_rest, res.rest_ceiling_min) == (True, ceiling)
    assert res.stop_reason == "end_time" and res.at_rest is False
    assert res.stop_time_min >= ceiling and res.case.end_time == 0.5
    back = dorv.read_run(ours)
    assert (back.until_rest, back.rest_ceiling_min) == (True, ceiling)
    plain = dorv.run(case, scheme="implicit")
    assert (plain.until_rest, plain.rest_ceiling_min) == (False, None)


@pytest.mark.parametrize("bad, error", [(0, ValueError), (-2.5, ValueError),
                                        (math.nan, ValueError), (math.inf, ValueError),
                                        ("10", TypeError), ([5], TypeError)])
def test_until_rest_refuses_what_is_no_ceiling(tmp_path, bad, error):
    with pytest.raises(error, match="until_rest"):
        dorv.run(case_of(HB_PARAM, {"end_time": 0.5}), out_dir=tmp_path, until_rest=bad)
    assert not (tmp_path / "outfile.csv").exists()


@pytest.mark.parametrize("tolerance, extra, text",
                         [("1%", ["--rest-tolerance", "1%"], "1%"),
                          (True, ["--rest-tolerance"], "1%"),
                          (0.25, ["--rest-tolerance", "0.25"], "0.25")])
def test_rest_tolerance_is_dorv_batch_s_and_is_recorded(tmp_path, tolerance, extra, text):
    case = case_of(HB_PARAM, {"end_time": 0.5})
    theirs, status, err = batch_run(tmp_path, case,
                                    ["--scheme", "implicit", "--until-rest", "1.5", *extra])
    assert status == 0, err
    ours = tmp_path / "module"
    ours.mkdir()
    res = dorv.run(case, out_dir=ours, tidy=True, scheme="implicit", until_rest=1.5,
                   rest_tolerance=tolerance)
    a, b = (json.loads(read(d / "run.json")) for d in (ours, theirs))
    a.pop("date"), b.pop("date")
    assert a == b
    assert res.rest_tolerance == a["rest_tolerance"] == text
    assert res.rest_tolerance_m == a["rest_tolerance_m"]
    assert res.remaining_travel_m == a["remaining_travel_m"] > 0
    back = dorv.read_run(ours)
    assert (back.rest_tolerance, back.rest_tolerance_m, back.remaining_travel_m) == \
        (res.rest_tolerance, res.rest_tolerance_m, res.remaining_travel_m)
    plain = dorv.run(case, scheme="implicit", until_rest=1.5)
    assert (plain.rest_tolerance, plain.rest_tolerance_m, plain.remaining_travel_m) == \
        (None, None, None)


@pytest.mark.parametrize("bad, until_rest, error",
                         [(0, True, ValueError), (-1.0, True, ValueError),
                          ("-1%", True, ValueError), ("ten", True, ValueError),
                          (math.nan, True, ValueError), ("1%", False, ValueError),
                          ([1], True, TypeError)])
def test_rest_tolerance_refuses_what_is_no_length_or_share(tmp_path, bad, until_rest, error):
    with pytest.raises(error, match="rest_tolerance"):
        dorv.run(case_of(HB_PARAM, {"end_time": 0.5}), out_dir=tmp_path, until_rest=until_rest,
                 rest_tolerance=bad)
    assert not (tmp_path / "outfile.csv").exists()


def test_an_unsound_run_is_an_outcome_with_its_note_and_no_measures():
    res = dorv.run(case_of(HB_PARAM, {"delta_t": 5.0, "end_time": 2.0}))
    assert res.outcome == "unsound" and res.stop_reason == "unsound"
    assert res.message.startswith("Run became unstable at ") and res.notes == [res.message]
    assert res.runout_m is None and res.at_rest is None
    assert res.stop_time_min > 0


def test_a_bed_as_points_runs_as_the_same_bed_from_its_file(tmp_path):
    case = case_of(HB_PARAM, {"end_time": 3.0})
    from_file = dorv.run(case)
    points = dorv.read_bed(SLOPE_BED)
    assert points.shape == (7, 2) and points[0].tolist() == [-200.0, -150.0]
    from_points = dorv.run(case.copy(bed=points))
    for array in ("front", "profile_times", "x", "depth", "velocity"):
        assert np.array_equal(getattr(from_file, array), getattr(from_points, array)), array
    for attr in dorv._result.END + dorv._result.MEASURES:
        assert getattr(from_file, attr) == getattr(from_points, attr), attr
    # Written out and read back, the points are the same bed again.
    dorv.write_bed(tmp_path / "copy.bed", points[:, 0], points[:, 1])
    assert np.array_equal(dorv.read_bed(tmp_path / "copy.bed"), points)
    again = dorv.run(case.copy(bed=str(tmp_path / "copy.bed")))
    assert np.array_equal(again.front, from_file.front)


# Each input failing its check: the case's change, and the input it is reported under.
REFUSALS = [
    ({"xtail": "abc"}, "xtail"),
    ({"xtail": math.nan}, "xtail"),
    ({"init_len": None}, "init_len"),
    ({"init_len": 0}, "init_len"),
    ({"dmax": -1.0}, "dmax"),
    ({"bed": None}, "bed"),
    ({"bed": "/no/such/bed.file"}, "bed"),
    ({"gamma_r": 0.0}, "gamma_r"),
    ({"hb_exp": 2.0}, "hb_exp"),
    ({"hb_exp": 0}, "hb_exp"),
    ({"tau_y": -5.0}, "tau_y"),
    ({"rho_mud": 0}, "rho_mud"),
    ({"rho_ambient": -1000}, "rho_ambient"),
    ({"art_visc": 0}, "art_visc"),
    ({"nodes": 1}, "nodes"),
    ({"nodes": 21.5}, "nodes"),
    ({"nodes": 40000}, "nodes"),
    ({"nodes": None}, "nodes"),
    ({"delta_t": 0}, "delta_t"),
    ({"delta_t": "1e"}, "delta_t"),
    ({"end_time": 0}, "end_time"),
    ({"write_out_period": -1}, "write_out_period"),
    ({"rheology": "bilinear", "hb_exp": 0}, "hb_exp"),
    # The first of several faults, in the form's order of checks.
    ({"tau_y": 0, "init_len": 0, "nodes": 1}, "init_len"),
]


@pytest.mark.parametrize("changes,name", REFUSALS, ids=[str(c) for c, _ in REFUSALS])
def test_every_input_is_refused_as_dorv_batch_refuses_it(tmp_path, changes, name):
    case = case_of(HB_PARAM, changes)
    out = tmp_path / "out"
    out.mkdir()
    with pytest.raises(dorv.InputError) as raised:
        dorv.run(case, out_dir=out, tidy=True)
    e = raised.value
    assert isinstance(e, ValueError) and e.input == name and str(e) == f"{name}: {e.message}"
    assert list(out.iterdir()) == []  # nothing written
    _, status, err = batch_run(tmp_path, case, [])
    assert status == 2
    assert batch_refusal(err) == (e.box, e.message)


def test_the_output_folder_the_sheet_names_and_the_scheme_are_refused_as_dorv_batch_does(tmp_path):
    case = case_of(HB_PARAM, {})
    with pytest.raises(dorv.InputError) as raised:
        dorv.run(case, out_dir=tmp_path / "missing")
    # The form's box and message; dorv-batch names its option instead, with the same status.
    assert raised.value.input == "out_dir"
    assert (raised.value.box, raised.value.message) == ("txtOutPath", "Path Does Not Exsist!")
    status, _, err = batch("--param", HB_PARAM, "--out-dir", str(tmp_path / "missing"))
    assert status == 2
    assert err.strip().splitlines()[-1] == f"dorv-batch: --out-dir {tmp_path / 'missing'}: no such folder"

    with pytest.raises(dorv.InputError) as raised:
        dorv.run(case, out_dir=tmp_path, front_file="")
    assert raised.value.input == "front_file" and raised.value.message == "INPUT MISSING!"

    bilinear = case_of(BILINEAR_PARAM, {})
    with pytest.raises(dorv.InputError) as raised:
        dorv.run(bilinear, scheme="implicit")
    status, _, err = batch("--param", BILINEAR_PARAM, "--scheme", "implicit")
    assert raised.value.input == "scheme" and status == 2
    assert err.strip() == f"dorv-batch: {raised.value.message}"
    with pytest.raises(ValueError):
        dorv.run(case, scheme="explicit")
    with pytest.raises(dorv.InputError) as raised:
        dorv.run(case.copy(rheology="newtonian"))
    assert raised.value.input == "rheology"


def test_a_refused_bed_is_a_bed_error_with_the_run_s_message(tmp_path):
    unordered = tmp_path / "unordered.bed"
    unordered.write_bytes(b"3\r\n0 0\r\n10 -1\r\n5 -2\r\n")
    case = case_of(HB_PARAM, {"bed": str(unordered)})
    with pytest.raises(dorv.BedError) as raised:
        dorv.run(case, out_dir=tmp_path)
    param = tmp_path / "p.prm"
    case.to_param_file(param)
    status, _, err = batch("--param", str(param), "--out-dir", str(tmp_path))
    assert status == 3
    assert err.strip() == f"dorv-batch: {unordered}: {raised.value.message}"
    assert raised.value.path == str(unordered)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["p.prm", "unordered.bed"]
    # The same points given as an array, and read_bed of the file, are refused alike.
    with pytest.raises(dorv.BedError) as as_points:
        dorv.run(case.copy(bed=np.array([[0, 0], [10, -1], [5, -2]])))
    assert as_points.value.message == raised.value.message and as_points.value.path is None
    with pytest.raises(dorv.BedError):
        dorv.read_bed(unordered)
    with pytest.raises(dorv.BedError):
        dorv.write_bed(tmp_path / "never.bed", [0, 10, 5], [0, -1, -2])
    assert not (tmp_path / "never.bed").exists()


def test_a_result_file_that_cannot_be_written_is_an_oserror_naming_it(tmp_path):
    (tmp_path / "frntfile.csv").mkdir()  # the front sheet's name is taken by a folder
    with pytest.raises(OSError) as raised:
        dorv.run(case_of(HB_PARAM, {"end_time": 1.0}), out_dir=tmp_path, tidy=True)
    e = raised.value
    assert isinstance(e, dorv.ResultFileError)
    assert e.filename == str(tmp_path / "frntfile.csv") and e.errno == 21  # EISDIR
    assert str(e).startswith("Cannot create ") and str(tmp_path / "frntfile.csv") in str(e)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["frntfile.csv"]  # nothing left


def _hold(folder):
    """Another run's hold on an existing output sheet: its lock, as dorv-batch takes it."""
    (folder / "outfile.csv").write_bytes(b"earlier\r\n")
    f = open(folder / "outfile.csv", "rb")
    fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
    return f


# (what is in the way, how, the file named, the errno the engine gives, dorv-batch's status 4)
RESULT_FILE_FAULTS = [
    ("a full disk", lambda d: os.symlink("/dev/full", d / "outfile.csv"), "outfile.csv",
     errno.ENOSPC),
    ("a folder in a sheet's place", lambda d: (d / "frntfile.csv").mkdir(), "frntfile.csv",
     errno.EISDIR),
    ("a sheet another run holds", _hold, "outfile.csv", errno.EWOULDBLOCK),
    ("a FIFO in a table's place", lambda d: os.mkfifo(d / "run.json"), "run.json", None),
    ("a folder where a table is placed", lambda d: (d / "cells.csv").mkdir(), "cells.csv",
     errno.EISDIR),
]


@pytest.mark.parametrize("what,arrange,name,code", RESULT_FILE_FAULTS,
                         ids=[f[0] for f in RESULT_FILE_FAULTS])
def test_a_result_file_error_has_the_engine_s_file_and_errno(tmp_path, what, arrange, name,
                                                             code):
    out = tmp_path / "out"
    out.mkdir()
    held = arrange(out)
    case = case_of(HB_PARAM, {"end_time": 0.2})
    param = tmp_path / "short.prm"
    case.to_param_file(param)
    try:
        with pytest.raises(dorv.ResultFileError) as raised:
            dorv.run(case, out_dir=out, tidy=True)
        status, _, err = batch("--param", str(param), "--tidy", "--out-dir", str(out))
    finally:
        if held:
            held.close()
    e = raised.value
    assert isinstance(e, OSError)
    assert (e.filename, e.errno) == (str(out / name), code)
    assert e.strerror == e.message == str(e)
    # The same failure as dorv-batch reports it.
    assert status == 4
    assert err.strip().splitlines()[-1] == f"dorv-batch: {e.message}"


def test_an_error_of_a_run_comes_back_whole_from_another_process(tmp_path):
    """A process pool hands a worker's exception back pickled: class, text and attributes."""
    (tmp_path / "frntfile.csv").mkdir()
    calls = [
        (lambda: dorv.run(case_of(HB_PARAM, {"tau_y": -1})), ("message", "input", "box")),
        (lambda: dorv.run(case_of(HB_PARAM, {"bed": str(tmp_path / "none.bed")})),
         ("message", "input", "box")),
        (lambda: dorv.read_bed(HB_PARAM), ("message", "path")),
        (lambda: dorv.run(case_of(HB_PARAM, {"end_time": 0.1}), out_dir=tmp_path),
         ("message", "filename", "errno", "strerror")),
    ]
    for call, attributes in calls:
        with pytest.raises((dorv.InputError, dorv.BedError, dorv.ResultFileError)) as raised:
            call()
        e = raised.value
        back = pickle.loads(pickle.dumps(e))
        assert type(back) is type(e) and str(back) == str(e)
        assert [getattr(back, a) for a in attributes] == [getattr(e, a) for a in attributes]


def test_the_proposed_time_step_is_the_form_s():
    assert dorv.propose_time_step(100, 21) == 0.0004284
    case = case_of(HB_PARAM, {"delta_t": None, "end_time": 0.5})
    assert dorv.run(case).case.delta_t == 0.0004284
    with pytest.raises(ValueError, match="one node has no spacing"):
        dorv.propose_time_step(100, 1)


def test_a_case_shows_every_field_and_survives_its_parameter_file(tmp_path):
    case = dorv.Case(xtail=0, init_len=100, dmax=10, bed=SLOPE_BED, gamma_r=5, hb_exp=0.5,
                     tau_y=120.5, rho_mud=1600, rho_ambient=1000, nodes=41, delta_t=0.0003,
                     end_time=1e-1, out_path=str(tmp_path), write_out_period=0.05,
                     rheology="bilinear")
    shown = repr(case)
    for name in dorv.Case.__slots__:
        if name != "param_file":
            assert f"{name}=" in shown, name
    case.to_param_file(tmp_path / "dorvparm.prm")
    back = dorv.Case.from_param_file(tmp_path / "dorvparm.prm")
    assert back == case
    assert back.param_file == str(tmp_path / "dorvparm.prm")
    with pytest.raises(AttributeError):
        case.tauy = 5
    with pytest.raises(TypeError):
        dorv.Case(tauy=5)
    with pytest.raises(FileNotFoundError):
        dorv.Case.from_param_file(tmp_path / "none.prm")


def test_a_run_in_memory_writes_nothing(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    case = case_of(HB_PARAM, {"end_time": 0.5, "out_path": str(tmp_path),
                              "bed": SLOPE_BED})
    res = dorv.run(case)
    assert res.outcome == "complete" and res.files == {}
    assert list(tmp_path.iterdir()) == []


def test_names_that_are_not_utf8_reach_the_files_and_come_back_whole(tmp_path):
    # A name on disk is bytes; Python holds a byte that is no UTF-8 as a lone surrogate.
    folder = tmp_path / os.fsdecode(b"r\xe9sultats")
    folder.mkdir()
    bed = folder / os.fsdecode(b"pente\xff.bed")
    bed.write_bytes(read(SLOPE_BED))
    case = case_of(HB_PARAM, {"bed": str(bed), "end_time": 0.5})
    res = dorv.run(case, out_dir=folder, tidy=True)
    assert os.fsencode(folder / "outfile.csv") in [os.fsencode(folder / n)
                                                    for n in os.listdir(folder)]
    back = dorv.read_run(folder)
    assert back.case.bed == str(bed) and np.array_equal(back.front, res.front)
    case.to_param_file(folder / "dorvparm.prm")
    assert dorv.Case.from_param_file(folder / "dorvparm.prm").bed == str(bed)
    bed.write_bytes(b"x\r\n")
    with pytest.raises(dorv.BedError) as raised:
        dorv.run(case)
    assert raised.value.path == str(bed)


def test_the_cells_hold_the_deposit_s_volume_in_memory_in_cells_csv_and_read_back(tmp_path):
    case = case_of(HB_PARAM, {})
    theirs, status, err = batch_run(tmp_path, case, ["--scheme", "implicit"])
    assert status == 0, err
    ours = tmp_path / "module"
    ours.mkdir()
    res = dorv.run(case, out_dir=ours, tidy=True, scheme="implicit")
    assert read(ours / "cells.csv") == read(theirs / "cells.csv")
    assert res.files["cells"] == str(ours / "cells.csv")
    back = dorv.read_run(ours)
    assert back.files["cells"] == str(ours / "cells.csv")
    blocks, nodes = res.x.shape
    for name in dorv._result.CELLS:
        assert getattr(res, name).shape == (blocks, nodes - 1), name
        assert np.array_equal(getattr(res, name), getattr(back, name)), name
    # Each cell between its nodes, its mean thickness its volume over its length, and the
    # volumes the deposit's in every block.
    assert np.array_equal(res.cell_x_from, res.x[:, :-1])
    assert np.array_equal(res.cell_x_to, res.x[:, 1:])
    length = res.cell_x_to - res.cell_x_from
    assert np.allclose(res.cell_depth * length, res.cell_volume, rtol=1e-12, atol=0)
    assert np.all(res.cell_volume == res.cell_volume[0])
    assert np.isclose(res.cell_volume[0].sum(), 667.5, rtol=1e-12, atol=0)

    # A cells.csv that run.json names must be there.
    os.rename(ours / "cells.csv", ours / "aside.csv")
    with pytest.raises(dorv.ResultFileError, match="cells.csv"):
        dorv.read_run(ours)
    # Tables of an earlier version have no cells.csv, nor run.json a word of it; the sheets
    # record no cell.
    info = json.loads(read(ours / "run.json"))
    del info["files"]["cells"]
    with open(ours / "run.json", "w") as f:
        json.dump(info, f)
    older = dorv.read_run(ours)
    assert np.array_equal(older.depth, res.depth)
    assert "cells" not in older.files
    for result in (older, dorv.read_run(theirs, source="sheets")):
        for name in dorv._result.CELLS:
            assert getattr(result, name) is None, name


def test_a_cells_table_that_does_not_match_its_run_is_refused(tmp_path):
    dorv.run(case_of(HB_PARAM, {"end_time": 1.0}), out_dir=tmp_path, tidy=True)
    rows = read(tmp_path / "cells.csv").decode().splitlines(keepends=True)
    with open(tmp_path / "cells.csv", "w") as f:
        f.writelines(rows[:-1])  # one cell short
    with pytest.raises(dorv.ResultFileError, match="cells.csv"):
        dorv.read_run(tmp_path)
