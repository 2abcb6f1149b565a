"""dorv.sweep against dorv-sweep: the same rows for the same description, bit for bit but wall_s."""

import csv
import errno
import io
import math
import subprocess

import numpy as np
import pandas as pd
import pytest

import dorv
from conftest import SWEEP, read, rows_less_wall, without_date

WALL = "wall_s"


def sweep_command(tmp_path, param, args):
    out = tmp_path / "sweep"
    p = subprocess.run([SWEEP, "--param", str(param), "--out-dir", str(out), "--quiet", *args],
                       capture_output=True, text=True, stdin=subprocess.DEVNULL)
    assert p.returncode == 0, p.stderr
    return (out / "summary.csv").read_text(), p.stdout


def table_of(summary):
    return list(csv.reader(io.StringIO(summary)))



# (vary for dorv.sweep, --vary for dorv-sweep, the other arguments alike)
SWEEPS = {
    "grid": ({"TauY": np.linspace(50, 500, 46)}, [], {}),
    "grid_two_inputs": ({"TauY": "50:400:4", "Nodes": [21, 31]}, [], {}),
    "rheologies": ({"rheology": "hb,bilinear", "TauY": [60, 120]}, [], {}),
    "lhs": ({"TauY": "50:500", "GammaR": "0.5:50:log"}, ["--sample", "lhs:20:3"],
            {"sample": "lhs:20:3"}),
    "implicit": ({"TauY": [80, 160, 320]}, ["--scheme", "implicit"], {"scheme": "implicit"}),
    "lanes": ({"rheology": "hb,bilinear", "TauY": [60, 120, 240]},
              ["--scheme", "classic", "--lanes", "3"], {"scheme": "classic", "lanes": 3}),
    "until_rest": ({"TauY": [80, 160]}, ["--until-rest", "1.5"], {"until_rest": 1.5}),
    "until_rest_default": ({"TauY": [80, 160]}, ["--until-rest"], {"until_rest": True}),
    "rest_tolerance": ({"TauY": [80, 160]}, ["--until-rest", "1.5", "--rest-tolerance", "0.01"],
                       {"until_rest": 1.5, "rest_tolerance": 0.01}),
    "refused_cases": ({"TauY": [-1, 100], "Nodes": [1, 21]}, [], {}),
    "target": ({"TauY": "50:500:10"}, ["--target-runout", "420", "--tolerance", "5"],
               {"target_runout": 420, "tolerance": 5}),
    "tail_and_length": ({"TauY": "50:500:10"}, ["--target-tail", "-40", "--target-length", "770",
                                                 "--tolerance", "5"],
                        {"target_tail": -40, "target_length": 770, "tolerance": 5}),
    "profile": ({"TauY": "50:500:10"}, ["--target-profile", "PROFILE", "--tolerance", "20"],
                {"target_profile": "PROFILE", "tolerance": 20}),
    "uncertainties": ({"TauY": "50:500:10"}, ["--target-runout", "420:30", "--target-tail", "0:5"],
                      {"target_runout": (420, 30), "target_tail": [0, 5]}),
    "uncertainty_and_tolerance": ({"TauY": "50:500:10"},
                                  ["--target-runout", "420:30", "--target-length", "770",
                                   "--tolerance", "5"],
                                  {"target_runout": (420, 30), "target_length": 770,
                                   "tolerance": 5}),
    "profile_errors": ({"TauY": "50:500:10"}, ["--target-profile", "PROFILE_SD"],
                       {"target_profile": "PROFILE_SD"}),
    "velocity": ({"TauY": "50:500:10"}, ["--target-velocity", "2:0.5", "--target-runout", "420:30"],
                 {"target_velocity": (2, 0.5), "target_runout": (420, 30)}),
    "search": ({"TauY": "50:500"}, ["--target-runout", "420", "--tolerance", "0.5", "--search",
                                    "--budget", "40"],
               {"target_runout": 420, "tolerance": 0.5, "search": True, "budget": 40}),
}


def vary_args(vary):
    args = []
    for name, values in vary.items():
        text = values if isinstance(values, str) else ",".join(
            dorv._case.number_text(name, v) for v in values)
        args += ["--vary", f"{name}={text}"]
    return args


@pytest.mark.parametrize("name", SWEEPS)
def test_a_sweep_gives_dorv_sweep_s_rows(tmp_path, short_case, name):
    vary, extra, keywords = SWEEPS[name]
    # An observed deposit: the final thickness of one case at a few locations.
    observed = tmp_path / "observed.csv"
    observed.write_text("x_m,thickness_m\n-20,2.5\n200,4\n500,3.5\n700,1\n")
    with_errors = tmp_path / "observed_sd.csv"
    with_errors.write_text("x_m,thickness_m,sd_m\n-20,2.5,0.5\n200,4,1\n500,3.5,0.25\n700,1,2\n")
    files = {"PROFILE": str(observed), "PROFILE_SD": str(with_errors)}
    extra = [files.get(a, a) for a in extra]
    keywords = {k: files.get(v, v) if isinstance(v, str) else v for k, v in keywords.items()}
    summary, printed = sweep_command(tmp_path, short_case.param_file, vary_args(vary) + extra)
    df = dorv.sweep(short_case, vary=vary, jobs=None, **keywords)
    assert rows_less_wall(df.attrs["summary_csv"]) == rows_less_wall(summary)
    # The DataFrame is the summary's table: its columns, and every number as written.
    table = list(csv.reader(io.StringIO(summary)))
    assert list(df.columns) == table[0]
    kinds = dict(dorv._dorv.summary_columns())
    for k, column in enumerate(table[0]):
        if column in (WALL, "rheology") or kinds.get(column, "number") == "text":
            assert column == WALL or list(df[column]) == [r[k] for r in table[1:]], column
            continue
        if kinds.get(column) == "flag":
            assert [None if v is pd.NA else bool(v) for v in df[column]] == \
                [None if r[k] == "" else r[k] == "true" for r in table[1:]], column
            continue
        written = [float(r[k]) if r[k] else math.nan for r in table[1:]]
        assert np.array_equal(df[column].to_numpy(dtype=float), written, equal_nan=True), column
    assert df.attrs["counts"] in printed
    assert df.attrs["ranking"] in printed and df.attrs["intervals"] in printed
    # The wall time unrounded, which the summary writes to the millisecond.
    ours = table_of(df.attrs["summary_csv"])
    wall = ours[0].index(WALL)
    assert [f"{v:.3f}" for v in df[WALL]] == [r[wall] for r in ours[1:]]


def test_the_columns_may_take_the_case_s_field_names_and_the_bed_its_points(tmp_path, short_case):
    by_box = dorv.sweep(short_case, vary={"TauY": [60, 240], "Nodes": [21, 41]}, jobs=2)
    points = short_case.copy(bed=dorv.read_bed(short_case.bed))
    by_field = dorv.sweep(points, vary={"tau_y": [60, 240], "nodes": [21, 41]}, jobs=2)
    assert list(by_field.columns[1:3]) == ["tau_y", "nodes"]
    assert by_field["nodes"].dtype == np.int64 and by_field["tau_y"].dtype == np.float64
    assert rows_less_wall(by_field.attrs["summary_csv"])[1:] == \
        rows_less_wall(by_box.attrs["summary_csv"])[1:]


def test_a_sweep_that_cannot_be_understood_is_refused_with_dorv_sweep_s_reason(short_case):
    with pytest.raises(ValueError, match="count"):
        dorv.sweep(short_case, vary={"TauY": "50:500"})  # a grid needs a count
    with pytest.raises(ValueError):
        dorv.sweep(short_case, vary={"NoSuchInput": [1, 2]})
    with pytest.raises(ValueError):
        dorv.sweep(short_case, vary={"TauY": [1]}, sample="lhs:x")
    with pytest.raises(ValueError, match="zero"):
        dorv.sweep(short_case, vary={"TauY": [1]}, target_runout=0)


def test_a_progress_bar_is_drawn_with_tqdm_only_when_asked(short_case, monkeypatch):
    import sys
    import types
    bars = []

    class Bar:
        def __init__(self, **kwargs):
            self.total, self.n, self.closed = None, 0, False
            bars.append(self)

        def update(self, k):
            self.n += k

        def close(self):
            self.closed = True

    fake = types.ModuleType("tqdm.auto")
    fake.tqdm = Bar
    monkeypatch.setitem(sys.modules, "tqdm", types.ModuleType("tqdm"))
    monkeypatch.setitem(sys.modules, "tqdm.auto", fake)
    dorv.sweep(short_case, vary={"TauY": [60, 120, 240]}, jobs=2)
    assert bars == []
    dorv.sweep(short_case, vary={"TauY": [60, 120, 240]}, jobs=2, progress=True)
    assert len(bars) == 1 and bars[0].n == bars[0].total == 3 and bars[0].closed
    # Without tqdm the sweep runs all the same, with no bar.
    monkeypatch.setitem(sys.modules, "tqdm.auto", None)
    assert len(dorv.sweep(short_case, vary={"TauY": [60]}, progress=True)) == 1


def test_targets_with_uncertainties_give_each_standardised_misfit_and_their_log_likelihood(
        short_case):
    df = dorv.sweep(short_case, vary={"TauY": [60, 120, 240]}, target_runout=(420, 30),
                    target_tail=(0, 5), target_length=770, tolerance=5)
    assert list(df.columns[-4:]) == ["loglik", "misfit_runout", "misfit_tail", "misfit_length"]
    for _, r in df.iterrows():
        # The length, given without an uncertainty, takes its tolerance as one: 5 % of 770 m.
        z = [(r["runout_m"] - 420) / 30, r["tail_m"] / 5, (r["deposit_length_m"] - 770) / 38.5]
        assert [r["misfit_runout"], r["misfit_tail"], r["misfit_length"]] == pytest.approx(z)
        by_hand = sum(-x * x / 2 for x in z) - math.log(30 * 5 * 38.5) - 1.5 * math.log(2 * math.pi)
        assert r["loglik"] == pytest.approx(by_hand, rel=1e-12)
    # Ranked by the likelihood: the best case is the likeliest.
    best = df.loc[df["loglik"].idxmax()]
    assert f"Best: case {best['case']}:" in df.attrs["ranking"]
    assert "(loglik " in df.attrs["ranking"]
    # Without an uncertainty the summary keeps its columns.
    plain = dorv.sweep(short_case, vary={"TauY": [60]}, target_runout=420)
    assert "loglik" not in plain.columns and plain.columns[-1] == "remaining_travel_m"


# Descriptions dorv-sweep refuses: (dorv.sweep's arguments, dorv-sweep's, what the module says).
REFUSED = {
    "resolution of zero": ({"vary": {"TauY": "50:500"}, "search": True, "target_runout": 800,
                            "resolution": 0},
                           ["--vary", "TauY=50:500", "--search", "--target-runout", "800",
                            "--resolution", "0"],
                           "resolution must be a step above zero"),
    "resolution NaN": ({"vary": {"TauY": "50:500"}, "search": True, "target_runout": 800,
                        "resolution": math.nan},
                       ["--vary", "TauY=50:500", "--search", "--target-runout", "800",
                        "--resolution", "nan"],
                       "resolution must be a step above zero"),
    "runout infinite": ({"vary": {"TauY": [100]}, "target_runout": math.inf},
                        ["--vary", "TauY=100", "--target-runout", "inf"],
                        "target_runout inf: a target must be a finite number"),
    "runout below zero": ({"vary": {"TauY": [100]}, "target_runout": -800},
                          ["--vary", "TauY=100", "--target-runout", "-800"],
                          "target_runout -800: a length cannot be below zero"),
    "thickness below zero": ({"vary": {"TauY": [100]}, "target_depth": -1},
                             ["--vary", "TauY=100", "--target-depth", "-1"],
                             "target_depth -1: a length cannot be below zero"),
    "stop time below zero": ({"vary": {"TauY": [100]}, "target_stop_time": -2},
                             ["--vary", "TauY=100", "--target-stop-time", "-2"],
                             "target_stop_time -2: a time cannot be below zero"),
    "tolerance without a target": ({"vary": {"TauY": [100]}, "tolerance": 2},
                                   ["--vary", "TauY=100", "--tolerance", "2"],
                                   "tolerance needs a target to be met within it: target_runout, "
                                   "target_stop_time, target_depth, target_tail, target_length, "
                                   "target_profile or target_velocity"),
    "tail where it starts": ({"vary": {"TauY": [100]}, "target_tail": 0},
                             ["--vary", "TauY=100", "--target-tail", "0"],
                             "target_tail 0: the tail starts there (XTail 0): a tolerance is a "
                             "percent of its travel, and it would travel nothing"),
    "uncertainty of zero": ({"vary": {"TauY": [100]}, "target_runout": (800, 0)},
                            ["--vary", "TauY=100", "--target-runout", "800:0"],
                            "target_runout 800:0: an uncertainty must be a finite number above "
                            "zero"),
    "uncertainty below zero": ({"vary": {"TauY": [100]}, "target_tail": (0, -5)},
                               ["--vary", "TauY=100", "--target-tail", "0:-5"],
                               "target_tail 0:-5: an uncertainty must be a finite number above "
                               "zero"),
    "uncertainty infinite": ({"vary": {"TauY": [100]}, "target_length": (770, math.inf)},
                             ["--vary", "TauY=100", "--target-length", "770:inf"],
                             "target_length 770:inf: an uncertainty must be a finite number "
                             "above zero"),
    "profile of no file": ({"vary": {"TauY": [100]}, "target_profile": "no/such.csv"},
                           ["--vary", "TauY=100", "--target-profile", "no/such.csv"],
                           "target_profile no/such.csv: cannot be read"),
}


@pytest.mark.parametrize("name", REFUSED)
def test_a_description_dorv_sweep_refuses_is_a_value_error_naming_the_argument(tmp_path,
                                                                               short_case, name):
    arguments, command, says = REFUSED[name]
    out = tmp_path / "sweep"
    p = subprocess.run([SWEEP, "--param", str(tmp_path / "short.prm"), "--out-dir", str(out),
                        "--quiet", *command], capture_output=True, text=True,
                       stdin=subprocess.DEVNULL)
    assert p.returncode == 2 and not out.exists(), p.stderr
    with pytest.raises(ValueError) as e:
        dorv.sweep(short_case, **arguments)
    assert str(e.value) == says
    assert sorted(f.name for f in tmp_path.iterdir()) == ["short.prm"]


# Arguments of the wrong kind or beyond their bounds: (arguments, exception, what it says).
ARGUMENTS = {
    "jobs beyond a long": ({"jobs": 10**30}, ValueError, "jobs: 1 to 1024 cases at once"),
    "jobs beyond the bound": ({"jobs": 2000}, ValueError,
                              "jobs: 1 to 1024 cases at once, not 2000"),
    "jobs of none": ({"jobs": 0}, ValueError, "jobs: 1 to 1024 cases at once, not 0"),
    "jobs as text": ({"jobs": "4"}, TypeError, "jobs: a whole number, not str"),
    "lanes beyond eight": ({"lanes": 9}, ValueError,
                           "lanes: 1 to 8 cases a job steps together, not 9"),
    "lanes of none": ({"lanes": 0}, ValueError, "lanes: 1 to 8 cases a job steps together, not 0"),
    "budget beyond an int": ({"budget": 10**12, "search": True, "target_runout": 800,
                              "vary": {"TauY": "50:500"}}, ValueError,
                             "budget: at most 2147483647 runs"),
    "scheme of a number": ({"scheme": 5}, TypeError, "scheme: 'classic', 'implicit' or None"),
    "target as text": ({"target_runout": "800"}, TypeError, "target_runout: a number or None"),
    "target of three numbers": ({"target_runout": (800, 30, 1)}, TypeError,
                                "target_runout: a number or a pair (value, uncertainty)"),
    "uncertainty as text": ({"target_runout": (800, "30")}, TypeError,
                            "target_runout: a number or None"),
    "sample of a number": ({"sample": 20}, TypeError, "sample: a text such as 'lhs:200:1'"),
    "vary of a list": ({"vary": ["tau_y"]}, TypeError, "vary: a dict of inputs to their values"),
    "correlate of a list": ({"correlate": [("tau_y", "gamma_r")]}, TypeError,
                            "correlate: a dict of pairs of inputs"),
    "correlate of a single input": ({"correlate": {"tau_y": 0.5}}, TypeError,
                                    "correlate: a dict of pairs of inputs"),
}


@pytest.mark.parametrize("name", ARGUMENTS)
def test_an_argument_of_the_wrong_kind_or_size_is_refused_by_its_name(short_case, name):
    arguments, kind, says = ARGUMENTS[name]
    arguments = {"vary": {"TauY": [100]}, **arguments}
    with pytest.raises(kind) as e:
        dorv.sweep(short_case, **arguments)
    assert str(e.value).startswith(says)
    with pytest.raises(TypeError, match="scheme: 'classic', 'implicit' or None, not 5"):
        dorv.run(short_case, scheme=5)


@pytest.mark.parametrize("vary,pair", [
    ({"tau_y": "50:500", "gamma_r": "0.5:50:log"}, ("tau_y", "gamma_r")),
    ({"tau_y": "50:500", "gamma_r": "0.5:50:log"}, ("TauY", "GammaR")),
    ({"TauY": "50:500", "GammaR": "0.5:50:log"}, ("tau_y", "gamma_r")),
    ({"TauY": "50:500", "gamma_r": "0.5:50:log"}, ("TauY", "gamma_r")),
])
def test_a_correlation_takes_either_name_of_an_input(short_case, vary, pair):
    ours = dorv.sweep(short_case, vary, sample="lhs:6:2", correlate={pair: -0.6}, jobs=2)
    by_box = dorv.sweep(short_case, {"TauY": "50:500", "GammaR": "0.5:50:log"}, sample="lhs:6:2",
                        correlate={("TauY", "GammaR"): -0.6}, jobs=2)
    assert list(ours.columns[1:3]) == list(vary)
    assert rows_less_wall(ours.attrs["summary_csv"])[1:] == \
        rows_less_wall(by_box.attrs["summary_csv"])[1:]
    uncorrelated = dorv.sweep(short_case, vary, sample="lhs:6:2", jobs=2)
    assert rows_less_wall(uncorrelated.attrs["summary_csv"])[1:] != \
        rows_less_wall(ours.attrs["summary_csv"])[1:]


def test_kept_sheets_are_what_dorv_sweep_keep_sheets_writes(tmp_path, short_case):
    vary = {"TauY": [60, 120, 240], "rheology": "hb,bilinear"}
    sweep_command(tmp_path, short_case.param_file, vary_args(vary) + ["--keep-sheets"])
    ours = tmp_path / "kept"
    dorv.sweep(short_case, vary=vary, keep_sheets=ours)
    theirs = tmp_path / "sweep" / "cases"
    written = sorted(p.relative_to(theirs) for p in theirs.rglob("*") if p.is_file())
    assert len(written) == 12
    assert sorted(p.relative_to(ours) for p in ours.rglob("*") if p.is_file()) == written
    for name in written:
        assert without_date(read(ours / name)) == without_date(read(theirs / name)), name


def test_a_kept_sheet_that_cannot_be_written_stops_the_sweep_as_dorv_sweep_stops(tmp_path,
                                                                                 short_case):
    # A file where the folder of the cases should be: no case folder can be made in it.
    (tmp_path / "sweep").mkdir()
    (tmp_path / "sweep" / "cases").write_text("not a folder")
    args = [SWEEP, "--param", short_case.param_file, "--out-dir", str(tmp_path / "sweep"),
            "--quiet", "--jobs", "1", "--keep-sheets", "--vary", "TauY=60,120"]
    p = subprocess.run(args, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    with pytest.raises(dorv.ResultFileError) as raised:
        dorv.sweep(short_case, vary={"TauY": [60, 120]}, jobs=1,
                   keep_sheets=tmp_path / "sweep" / "cases")
    e = raised.value
    assert p.returncode == 4
    assert p.stderr.strip().splitlines()[-1] == f"dorv-sweep: {e}"
    assert str(e).startswith("case 1: ")
    assert (e.filename, e.errno) == (str(tmp_path / "sweep" / "cases" / "case-1"), errno.ENOTDIR)
