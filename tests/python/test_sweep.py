"""dorv.sweep against dorv-sweep: the same rows for the same description, bit for bit but wall_s."""

import csv
import io
import math
import subprocess

import numpy as np
import pandas as pd
import pytest

import dorv
from conftest import HB_PARAM, SWEEP

WALL = "wall_s"


def sweep_command(tmp_path, param, args):
    out = tmp_path / "sweep"
    p = subprocess.run([SWEEP, "--param", str(param), "--out-dir", str(out), "--quiet", *args],
                       capture_output=True, text=True, stdin=subprocess.DEVNULL)
    assert p.returncode == 0, p.stderr
    return (out / "summary.csv").read_text(), p.stdout


def rows_less_wall(summary):
    table = list(csv.reader(io.StringIO(summary)))
    wall = table[0].index(WALL)
    return [r[:wall] + r[wall + 1:] for r in table]


@pytest.fixture
def short_case(tmp_path):
    case = dorv.Case.from_param_file(HB_PARAM)
    case.end_time = 1.0
    case.to_param_file(tmp_path / "short.prm")
    return dorv.Case.from_param_file(tmp_path / "short.prm")


# (vary for dorv.sweep, --vary for dorv-sweep, the other arguments alike)
SWEEPS = {
    "grid": ({"TauY": np.linspace(50, 500, 46)}, [], {}),
    "grid_two_inputs": ({"TauY": "50:400:4", "Nodes": [21, 31]}, [], {}),
    "rheologies": ({"rheology": "hb,bilinear", "TauY": [60, 120]}, [], {}),
    "lhs": ({"TauY": "50:500", "GammaR": "0.5:50:log"}, ["--sample", "lhs:20:3"],
            {"sample": "lhs:20:3"}),
    "implicit": ({"TauY": [80, 160, 320]}, ["--scheme", "implicit"], {"scheme": "implicit"}),
    "until_rest": ({"TauY": [80, 160]}, ["--until-rest", "1.5"], {"until_rest": 1.5}),
    "until_rest_default": ({"TauY": [80, 160]}, ["--until-rest"], {"until_rest": True}),
    "refused_cases": ({"TauY": [-1, 100], "Nodes": [1, 21]}, [], {}),
    "target": ({"TauY": "50:500:10"}, ["--target-runout", "420", "--tolerance", "5"],
               {"target_runout": 420, "tolerance": 5}),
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
