"""dorv.exceedance and dorv.sensitivity against dorv-plot: the same tables, byte for byte, and the
same lines for the named locations, from a sweep's folder or from dorv.sweep's DataFrame."""

import os
import subprocess

import pytest

import dorv
from conftest import SWEEP

PLOT = os.environ.get("DORV_PLOT_EXE")
needs_plot = pytest.mark.skipif(not PLOT, reason="dorv-plot is not built here")

AT = "-50=cable-A,600=cable-B"


def command(program, *args):
    p = subprocess.run([program, *args], capture_output=True, text=True, stdin=subprocess.DEVNULL)
    assert p.returncode == 0, p.stderr
    return p.stdout


def reach_lines(printed):
    return [line for line in printed.splitlines() if ": P(front_m >= " in line]


@needs_plot
def test_exceedance_is_dorv_plot_s_table_from_a_folder_or_a_data_frame(tmp_path, short_case):
    vary = ["--vary", "TauY=20:400:6", "--vary", "GammaR=1,5"]
    for name, more in (("kept", ["--keep-sheets"]), ("plain", [])):
        swept = command(SWEEP, "--param", str(short_case.param_file), *vary, "--quiet",
                        "--out-dir", str(tmp_path / name), "--at", AT, *more)
        printed = command(PLOT, "--sweep", str(tmp_path / name / "summary.csv"), "--exceedance",
                          "--at", AT)
        assert reach_lines(swept) == reach_lines(printed)
    kept = dorv.exceedance(tmp_path / "kept", at={"cable-A": -50, "cable-B": 600})
    assert kept.attrs["csv"] == (tmp_path / "kept" / "exceedance.csv").read_text()
    assert "thickness_envelope" in set(kept.curve)
    assert kept.attrs["at"] == reach_lines(printed)
    assert list(kept.columns)[-1] == "location"
    rows = kept[kept.curve == "front_reaches_location"]
    assert list(rows.location) == ["cable-A", "cable-B"]
    assert list(rows.x_m) == [-50, 600]
    # dorv.sweep's rows are dorv-sweep's: the same table as the folder that kept no sheets.
    df = dorv.sweep(short_case, {"TauY": "20:400:6", "GammaR": [1, 5]})
    from_frame = dorv.exceedance(df, at=AT)
    assert from_frame.attrs["csv"] == (tmp_path / "plain" / "exceedance.csv").read_text()
    assert from_frame.attrs["at"] == kept.attrs["at"]
    # A subset of the rows is a sample of its own; the plain form keeps dorv-plot's old table.
    command(PLOT, "--sweep", str(tmp_path / "plain" / "summary.csv"), "--exceedance", "--at",
            "600")
    plain = dorv.exceedance(tmp_path / "plain" / "summary.csv", at=600)
    assert plain.attrs["csv"] == (tmp_path / "plain" / "exceedance.csv").read_text()
    assert "location" not in plain.columns
    assert plain.attrs["at"][0].startswith("P(front_m >= 600 m) = ")
    half = dorv.exceedance(df[df.GammaR == 5], at=600)
    assert half[half.curve == "runout_exceedance"].cases.iloc[0] == 6


@needs_plot
def test_sensitivity_is_dorv_plot_s_table_with_the_sobol_indices_of_a_design(tmp_path, short_case):
    out = tmp_path / "design"
    command(SWEEP, "--param", str(short_case.param_file), "--vary", "TauY=50:400",
            "--vary", "GammaR=1:10", "--sample", "saltelli:6:2", "--quiet", "--out-dir", str(out))
    command(PLOT, "--sweep", str(out / "summary.csv"), "--sensitivity")
    want = (out / "sensitivity.csv").read_text()
    from_folder = dorv.sensitivity(out)
    assert from_folder.attrs["csv"] == want
    assert "sobol_total" in from_folder.columns
    df = dorv.sweep(short_case, {"TauY": "50:400", "GammaR": "1:10"}, sample="saltelli:6:2")
    assert dorv.sensitivity(df, design_rows=6).attrs["csv"] == want
    # Without the design only Spearman's, as dorv-plot gives it of a summary alone.
    spearman = dorv.sensitivity(df)
    assert list(spearman.columns) == ["input", "measure", "spearman", "cases"]
    assert spearman.attrs["csv"] == want.split("\n")[0].split(",sobol_first")[0] + "\n" + "".join(
        ",".join(line.split(",")[:4]) + "\n" for line in want.splitlines()[1:])


def test_what_dorv_plot_refuses_is_a_value_error_with_its_reason(tmp_path, short_case):
    out = tmp_path / "s"
    command(SWEEP, "--param", str(short_case.param_file), "--vary", "TauY=60,120", "--quiet",
            "--out-dir", str(out))
    cases = [
        ({"at": {"far": 1e6}}, "at 1000000=far: outside the bed, which runs from "),
        ({"at": "5=a,6=a"}, "at 5=a,6=a: the name 'a' is given twice"),
        ({"at": "5,6"}, "at 5,6: several locations each take a name: X=NAME,X=NAME"),
    ]
    for kwargs, says in cases:
        with pytest.raises(ValueError) as e:
            dorv.exceedance(out, **kwargs)
        assert str(e.value).startswith(says), str(e.value)
    with pytest.raises(ValueError, match="design_rows: a count of rows above zero"):
        dorv.sensitivity(out, design_rows=0)
    with pytest.raises(ValueError, match="not a sweep summary"):
        dorv.exceedance(tmp_path / "short.prm")
    with pytest.raises(TypeError, match="at: a location"):
        dorv.exceedance(out, at=[5])
    with pytest.raises(TypeError, match="design_rows"):
        dorv.sensitivity(out, design_rows=2.5)


@needs_plot
def test_report_is_dorv_plot_s_page_but_for_who_made_it(tmp_path, short_case):
    import re
    out = tmp_path / "s"
    command(SWEEP, "--param", str(short_case.param_file), "--vary", "TauY=20:400:6", "--quiet",
            "--out-dir", str(out), "--target-runout", "400:50", "--at", AT)
    command(PLOT, "--report", str(out))
    want = (out / "report.html").read_text()
    path = dorv.report(out, out_dir=tmp_path / "new" / "folder")
    assert path == str(tmp_path / "new" / "folder" / "report.html")
    made = re.compile(r'<section id="made">.*?</section>', re.S)
    ours = (tmp_path / "new" / "folder" / "report.html").read_text()
    assert made.sub("", ours) == made.sub("", want)
    assert "Named locations" in ours and "<td>cable-B</td><td>600</td>" in ours
    assert "<p>dorv.report (Python) " in ours
    # A DataFrame is reported as a summary without its sweep.toml.
    df = dorv.sweep(short_case, {"TauY": "20:400:6"})
    page = (tmp_path / "df" / "report.html")
    assert dorv.report(df, out_dir=tmp_path / "df") == str(page)
    text = page.read_text()
    assert "<title>Sweep report: a DataFrame of dorv.sweep</title>" in text
    assert "no sweep.toml beside the summary" in text


def test_report_of_no_sweep_is_refused(tmp_path, short_case):
    if not hasattr(dorv._dorv, "report"):
        with pytest.raises(RuntimeError, match="built with Qt"):
            dorv.report(tmp_path)
        return
    with pytest.raises(ValueError, match="not a sweep folder"):
        dorv.report(tmp_path)
    df = dorv.sweep(short_case, {"TauY": [60]})
    with pytest.raises(ValueError, match="out_dir"):
        dorv.report(df)
    (tmp_path / "file").write_text("")
    out = tmp_path / "s"
    command(SWEEP, "--param", str(short_case.param_file), "--vary", "TauY=60", "--quiet",
            "--out-dir", str(out))
    with pytest.raises(dorv.ResultFileError):
        dorv.report(out, out_dir=tmp_path / "file")
    assert not (out / "report.html").exists()
