"""The same bad plan refused alike by every front end: dorv-sweep's command line, dorv-sweep
--sweep on a tampered sweep.toml, dorv-plot on the tampered folder, and dorv.sweep."""

import os
import re
import shutil
import subprocess

import pytest

import dorv
from conftest import HB_PARAM, SOURCE_DIR, SWEEP

PLOT = os.environ.get("DORV_PLOT_EXE")
PROFILE = "location,thickness\n0,1\n100,1\n"
VARY = {"TauY": [100, 200], "GammaR": [1, 2]}
VARY_ARGS = ["--vary", "TauY=100,200", "--vary", "GammaR=1,2"]


def replaced(old, new):
    def edit(text):
        assert old in text, old
        return text.replace(old, new)
    return edit


def appended(more):
    return lambda text: text + more


def changed_profile(folder):
    (folder / "prof.csv").write_text("location,thickness\n0,10\n100,10\n")


# Each plan: how each front end is given it (None where it cannot be: a profile changed since
# the sweep is only met when a sweep is read back), the reason every front end gives, and the
# name each gives the setting before it ("" where the reason names it itself).
PLANS = {
    "negative_target": dict(
        cli=["--target-runout", "-5"],
        toml=replaced("target_runout_m = 500.0", "target_runout_m = -5.0"),
        py={"target_runout": -5},
        reason="-5: a length cannot be below zero",
        names=("--target-runout", "[calibration] target_runout_m", "target_runout")),
    "negative_tolerance": dict(
        cli=["--target-runout", "500", "--tolerance", "-5"],
        toml=replaced("tolerance_percent = 50.0", "tolerance_percent = -5.0"),
        py={"target_runout": 500, "tolerance": -5},
        reason="above zero",
        names=("--tolerance", "[calibration] tolerance_percent", "tolerance")),
    "unknown_measure": dict(
        cli=["--target-slope", "5"],
        toml=replaced("[calibration]\n", "[calibration]\ntarget_slope_deg = 5.0\n"),
        # An argument of no measure is no argument of the function at all.
        py={"target_slope": 5},
        reason="no such measure to fit",
        py_reason="unexpected keyword argument 'target_slope'",
        names=("--target-slope", "[calibration] target_slope_deg", "")),
    "changed_profile": dict(
        cli=None,
        toml=None,
        tamper=changed_profile,
        py=None,
        reason="is not the file this sweep fitted: its SHA-256 has changed",
        names=(None, "[calibration] target_profile", None)),
    "bad_correlation": dict(
        cli=["--correlate", "TauY,GammaR=1.5"],
        toml=appended("\n[[correlate]]\ninputs = 'TauY,GammaR'\nrho = 1.5\n"),
        py={"correlate": {("TauY", "GammaR"): 1.5}},
        reason="'TauY,GammaR=1.5': a rank correlation RHO is a number between -1 and 1, both "
               "excluded",
        names=("--correlate", "", "correlate")),
    "varied_step_with_auto_step": dict(
        cli=["--vary", "DeltaT=4e-4,2e-4", "--step", "auto"],
        toml=appended("\n[[vary]]\nname = 'DeltaT'\nvalues = '4e-4,2e-4'\n"),
        py={"vary_more": {"DeltaT": [4e-4, 2e-4]}, "step": "auto"},
        reason="--step auto chooses each case's step; 'DeltaT' is varied: give --step file to "
               "run the varied steps",
        names=("", "", "")),
}


def run(*args):
    p = subprocess.run([*args], capture_output=True, text=True, stdin=subprocess.DEVNULL)
    return p.returncode, p.stderr


def refusal(stderr, program):
    """The last line of a refusal, less the program's name."""
    line = stderr.strip().splitlines()[-1]
    assert line.startswith(program + ": "), stderr
    return line[len(program) + 2:]


def named(name, reason, message):
    """The message gives the reason, after the setting's name when there is one."""
    pattern = (re.escape(name) + r"\b.*" if name else "") + re.escape(reason)
    return re.search(pattern, message) is not None


@pytest.fixture(scope="module")
def fitted(tmp_path_factory):
    """A short sweep fitted against a runout and a profile: its folder, parameter file and case."""
    root = tmp_path_factory.mktemp("fitted")
    case = dorv.Case.from_param_file(HB_PARAM)
    case.end_time = 1.0
    # Made before the tests move into the repository: the bed wherever the sweep is run.
    case.bed = os.path.join(SOURCE_DIR, case.bed)
    param = root / "short.prm"
    case.to_param_file(param)
    (root / "prof.csv").write_text(PROFILE)
    code, err = run(SWEEP, "--param", str(param), *VARY_ARGS, "--target-runout", "500",
                    "--target-profile", str(root / "prof.csv"), "--tolerance", "50",
                    "--out-dir", str(root / "sweep"), "--quiet")
    assert code == 0, err
    return root, param, dorv.Case.from_param_file(param)


def tampered(fitted, tmp_path, plan):
    """A copy of the fitted sweep's folder with the plan's fault in it, its own profile beside."""
    root, _, _ = fitted
    folder = tmp_path / "tampered"
    shutil.copytree(root / "sweep", folder)
    shutil.copy(root / "prof.csv", folder / "prof.csv")
    text = (folder / "sweep.toml").read_text()
    text = text.replace(str(root / "prof.csv"), str(folder / "prof.csv"))
    if plan["toml"]:
        text = plan["toml"](text)
    (folder / "sweep.toml").write_text(text)
    if plan.get("tamper"):
        plan["tamper"](folder)
    return folder


@pytest.mark.parametrize("name", PLANS)
def test_a_bad_plan_is_refused_alike_by_every_front_end(fitted, tmp_path, name):
    plan = PLANS[name]
    cli_name, toml_name, py_name = plan["names"]
    root, param, case = fitted

    if plan["cli"] is not None:
        out = tmp_path / "cli"
        code, err = run(SWEEP, "--param", str(param), *VARY_ARGS, *plan["cli"], "--out-dir",
                        str(out), "--quiet")
        assert code == 2, err
        assert named(cli_name, plan["reason"], refusal(err, "dorv-sweep")), err
        assert not out.exists()

    folder = tampered(fitted, tmp_path, plan)
    code, err = run(SWEEP, "--sweep", str(folder / "sweep.toml"), "--out-dir", str(tmp_path / "again"), "--quiet")
    assert code == 2, err
    from_sweep = refusal(err, "dorv-sweep")
    assert named(toml_name, plan["reason"], from_sweep), err
    assert not (tmp_path / "again").exists()

    if PLOT:
        # The one reader: dorv-plot's refusal is dorv-sweep's, word for word.
        code, err = run(PLOT, "--report", str(folder))
        assert code == 2, err
        assert refusal(err, "dorv-plot") == from_sweep
        assert not (folder / "report.html").exists()
        code, err = run(PLOT, "--sweep", str(folder / "summary.csv"), "--out-dir",
                        str(tmp_path / "figures"))
        assert code == 2, err
        assert refusal(err, "dorv-plot") == from_sweep
        assert not (tmp_path / "figures").exists()

    if plan["py"] is not None:
        kwargs = dict(plan["py"])
        vary = {**VARY, **kwargs.pop("vary_more", {})}
        error = TypeError if "py_reason" in plan else ValueError
        with pytest.raises(error) as refused:
            dorv.sweep(case, vary, **kwargs)
        assert named(py_name, plan.get("py_reason", plan["reason"]), str(refused.value)), \
            str(refused.value)


def test_the_fitted_sweep_itself_is_taken_by_every_front_end(fitted, tmp_path):
    """The refusals above are of the faults alone: the untampered copy is ranked."""
    folder = tampered(fitted, tmp_path, {"toml": None})
    code, err = run(SWEEP, "--sweep", str(folder / "sweep.toml"), "--out-dir",
                    str(tmp_path / "again"), "--quiet")
    assert code == 0, err
    if PLOT:
        code, err = run(PLOT, "--report", str(folder))
        assert code == 0, err
        assert "cases fit within the tolerance" in (folder / "report.html").read_text()
