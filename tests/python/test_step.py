"""The step option of dorv.run and dorv.sweep against dorv-batch --step and dorv-sweep --step."""

import json
import subprocess

import pytest

import dorv
from conftest import HB_PARAM, SWEEP, batch, read


def short_case(**changes):
    case = dorv.Case.from_param_file(HB_PARAM)
    case.end_time = 2.0
    for name, value in changes.items():
        setattr(case, name, value)
    return case


@pytest.mark.parametrize("scheme,step", [("implicit", "auto"), ("implicit", "proposal"),
                                         ("classic", "auto"), ("classic", "proposal")])
def test_a_step_by_name_runs_as_dorv_batch_step_runs_it(tmp_path, scheme, step):
    case = short_case()
    param = tmp_path / "case.prm"
    case.to_param_file(param)
    theirs = tmp_path / "batch"
    theirs.mkdir()
    status, _, err = batch("--param", str(param), "--out-dir", str(theirs), "--tidy",
                           "--scheme", scheme, "--step", step)
    assert status == 0, err
    ours = tmp_path / "module"
    ours.mkdir()
    res = dorv.run(case, out_dir=ours, tidy=True, scheme=scheme, step=step)
    a, b = (json.loads(read(d / "run.json")) for d in (ours, theirs))
    a.pop("date"), b.pop("date")
    assert a == b
    proposal = dorv.propose_time_step(case.init_len, case.nodes)
    # ArtVisc 0.005: the implicit scheme's answer allows min(30, 0.25 / 0.005) times the proposal.
    multiple = 30 if scheme == "implicit" and step == "auto" else 1
    # The proposal shown to seven decimals.
    assert res.case.delta_t == pytest.approx(multiple * proposal, rel=5e-4)
    assert res.case.delta_t != case.delta_t


def test_a_number_for_the_step_is_the_case_s_delta_t_and_anything_else_is_refused():
    case = short_case()
    given = dorv.run(case.copy(delta_t=0.001), scheme="implicit")
    stepped = dorv.run(case, scheme="implicit", step=0.001)
    assert stepped.case.delta_t == 0.001
    assert stepped.runout_m == given.runout_m and stepped.stop_time_min == given.stop_time_min
    # Without a step the case's own delta_t, and None the proposal, as before.
    assert dorv.run(case).case.delta_t == case.delta_t
    proposed = dorv.run(case, step="proposal").case.delta_t
    assert dorv.run(case.copy(delta_t=None)).case.delta_t == proposed
    with pytest.raises(ValueError, match="step: 'auto', 'proposal' or a number"):
        dorv.run(case, step="longest")
    with pytest.raises(dorv.InputError, match="one node has no spacing"):
        dorv.run(case.copy(nodes=1), step="auto")


def summary_less_wall(text):
    lines = [line.split(",") for line in text.strip().split("\n")]
    wall = lines[0].index("wall_s")
    return [line[:wall] + line[wall + 1:] for line in lines]


@pytest.mark.parametrize("step", [None, "auto", "proposal", "file"])
def test_a_sweep_s_step_is_dorv_sweep_s(tmp_path, step):
    case = short_case()
    param = tmp_path / "case.prm"
    case.to_param_file(param)
    args = [SWEEP, "--param", str(param), "--out-dir", str(tmp_path / "sweep"), "--quiet",
            "--vary", "TauY=50,100", "--vary", "Nodes=21,31"]
    if step is not None:
        args += ["--step", step]
    p = subprocess.run(args, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    assert p.returncode == 0, p.stderr
    theirs = (tmp_path / "sweep" / "summary.csv").read_text()
    ours = dorv.sweep(dorv.Case.from_param_file(param), {"TauY": [50, 100], "Nodes": [21, 31]},
                      step=step, jobs=2)
    assert summary_less_wall(ours.attrs["summary_csv"]) == summary_less_wall(theirs)
    toml = (tmp_path / "sweep" / "sweep.toml").read_text()
    assert f"step = '{step or 'auto'}'" in toml


def test_a_sweep_of_the_implicit_scheme_takes_auto_and_refuses_a_step_beside_a_varied_one():
    case = short_case()
    default = dorv.sweep(case, {"TauY": [50, 100]}, jobs=2)
    auto = dorv.sweep(case, {"TauY": [50, 100]}, step="auto", jobs=2)
    filed = dorv.sweep(case, {"TauY": [50, 100]}, step="file", jobs=2)
    assert summary_less_wall(default.attrs["summary_csv"]) == summary_less_wall(
        auto.attrs["summary_csv"])
    assert list(default["runout_m"]) != list(filed["runout_m"])
    with pytest.raises(ValueError, match="give --step file"):
        dorv.sweep(case, {"DeltaT": [0.001, 0.002]}, step="auto")
    with pytest.raises(ValueError, match="unknown step 'longest'"):
        dorv.sweep(case, {"TauY": [50]}, step="longest")


def test_a_sweep_s_step_check_and_correlation_are_dorv_sweep_s(tmp_path):
    case = short_case()
    param = tmp_path / "case.prm"
    case.to_param_file(param)
    p = subprocess.run([SWEEP, "--param", str(param), "--out-dir", str(tmp_path / "sweep"),
                        "--quiet", "--vary", "TauY=uniform:50:150", "--vary", "InitLen=80:120",
                        "--sample", "lhs:6:4", "--correlate", "TauY,InitLen=0.5",
                        "--check-step", "50%"],
                       capture_output=True, text=True, stdin=subprocess.DEVNULL)
    assert p.returncode == 0, p.stderr
    theirs = (tmp_path / "sweep" / "summary.csv").read_text()
    ours = dorv.sweep(case, {"TauY": "uniform:50:150", "InitLen": "80:120"}, sample="lhs:6:4",
                      correlate={("TauY", "InitLen"): 0.5}, check_step="50%", jobs=2)
    assert summary_less_wall(ours.attrs["summary_csv"]) == summary_less_wall(theirs)
    checked = ours["step_difference_runout_m"].notna()
    assert list(checked) == [True, False, True, False, True, False]
    every = dorv.sweep(case, {"TauY": [50, 100]}, check_step=True, jobs=2)
    assert every["step_difference_runout_m"].notna().all()
    with pytest.raises(ValueError, match="check_step '0%'"):
        dorv.sweep(case, {"TauY": [50]}, check_step="0%")
    with pytest.raises(ValueError, match="correlate"):
        dorv.sweep(case, {"TauY": "uniform:50:150"}, sample="lhs:4", correlate={("TauY", "X"): 2})
