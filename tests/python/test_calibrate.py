"""dorv.calibrate against dorv-sweep --calibrate: the same cases, the same posterior to the byte;
a hazard sample drawn from that posterior by dorv.sweep as by dorv-sweep; and the refusals."""

import subprocess

import pytest

import dorv
from conftest import SWEEP, rows_less_wall


def command(tmp_path, case, out, *args):
    p = subprocess.run([SWEEP, "--param", str(case.param_file), "--out-dir", str(tmp_path / out),
                        "--quiet", *args], capture_output=True, text=True,
                       stdin=subprocess.DEVNULL)
    return p


def test_a_calibration_gives_dorv_sweep_s_cases_and_posterior(tmp_path, short_case):
    p = command(tmp_path, short_case, "cal", "--vary", "TauY=50:500", "--calibrate", "30:2",
                "--target-runout", "420:20", "--budget", "200")
    assert p.returncode == 0, p.stderr
    cal = dorv.calibrate(short_case, {"TauY": "50:500"}, population=30, seed=2, budget=200,
                         target_runout=(420, 20))
    assert cal.summary.attrs["posterior_csv"] == (tmp_path / "cal" / "posterior.csv").read_text()
    assert cal.report == (tmp_path / "cal" / "posterior.txt").read_text()
    assert rows_less_wall(cal.summary.attrs["summary_csv"]) == \
        rows_less_wall((tmp_path / "cal" / "summary.csv").read_text())
    assert len(cal.posterior) == 30
    assert abs(cal.posterior["weight"].sum() - 1) < 1e-12
    assert list(cal.inputs["input"]) == ["TauY"]
    assert cal.flow_curve is not None and len(cal.flow_curve) == 51

    # A hazard drawn from the command's posterior: the same cases either way.
    hazard = command(tmp_path, short_case, "hazard", "--sample",
                     f"posterior:{tmp_path / 'cal'}:40:3", "--vary", "Dmax=uniform:8:12")
    assert hazard.returncode == 0, hazard.stderr
    df = dorv.sweep(short_case, {"Dmax": "uniform:8:12"},
                    sample=f"posterior:{tmp_path / 'cal'}:40:3")
    assert rows_less_wall(df.attrs["summary_csv"]) == \
        rows_less_wall((tmp_path / "hazard" / "summary.csv").read_text())
    assert list(df.columns[:3]) == ["case", "Dmax", "TauY"]


@pytest.mark.parametrize("keywords, said", [
    ({"target_runout": 420}, "calibrate needs a target with its uncertainty"),
    ({"target_runout": (420, 0)}, "target_runout"),
    ({"target_runout": (420, 20), "budget": 0}, "budget 0"),
    ({"target_runout": (420, 20), "population": 1}, "calibrate '1:1'"),
])
def test_what_cannot_be_calibrated_is_a_value_error_naming_the_argument(short_case, keywords,
                                                                        said):
    with pytest.raises(ValueError, match=said.replace("(", r"\(")):
        dorv.calibrate(short_case, {"TauY": "50:500"}, **keywords)


def test_a_saved_calibration_is_the_command_s_folder_and_feeds_a_hazard_and_a_report(
        tmp_path, short_case):
    p = command(tmp_path, short_case, "cal", "--vary", "TauY=50:500", "--calibrate", "20:2",
                "--target-runout", "420:20", "--budget", "100")
    assert p.returncode == 0, p.stderr
    cal = dorv.calibrate(short_case, {"TauY": "50:500"}, population=20, seed=2, budget=100,
                         target_runout=(420, 20))
    saved = tmp_path / "saved"
    assert dorv.save(cal, saved) == str(saved)
    for name in ("sweep.toml", "posterior.csv", "posterior.txt", "posterior_inputs.csv",
                 "flow_curve.csv"):
        assert (saved / name).read_bytes() == (tmp_path / "cal" / name).read_bytes(), name
    assert rows_less_wall((saved / "summary.csv").read_text()) == \
        rows_less_wall((tmp_path / "cal" / "summary.csv").read_text())
    assert not (saved / "posterior_correlations.csv").exists()  # one input: none, as the command

    # The saved folder is a calibration as the command's is: the same hazard drawn from either.
    from_saved = dorv.sweep(short_case, {"Dmax": "uniform:8:12"},
                            sample=f"posterior:{saved}:30:3")
    from_command = dorv.sweep(short_case, {"Dmax": "uniform:8:12"},
                              sample=f"posterior:{tmp_path / 'cal'}:30:3")
    assert rows_less_wall(from_saved.attrs["summary_csv"]) == \
        rows_less_wall(from_command.attrs["summary_csv"])
    html = open(dorv.report(saved)).read()
    assert '<section id="posterior">' in html and "Effective sample size" in html

    # A folder that holds a sweep keeps it.
    before = (saved / "summary.csv").read_bytes()
    with pytest.raises(FileExistsError, match="holds a sweep already"):
        dorv.save(from_saved, saved)
    assert (saved / "summary.csv").read_bytes() == before
    with pytest.raises(ValueError, match="save: a DataFrame of dorv.sweep"):
        dorv.save(cal.posterior, tmp_path / "other")
    # Columns named as the case's fields name no input of sweep.toml.
    fields = dorv.sweep(short_case, {"dmax": [9, 11]})
    with pytest.raises(ValueError, match="TauY, not tau_y"):
        dorv.save(fields, tmp_path / "other")
    assert not (tmp_path / "other").exists()
