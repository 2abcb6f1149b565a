"""What a sweep says of the hazard: exceedance at named locations and the inputs' sensitivity,
computed by the engine's results and study layers exactly as dorv-plot computes them."""

import io
import os
import numbers
import tempfile

import pandas as pd

from . import _dorv
from ._errors import ResultFileError
from ._paths import fs_path

__all__ = ["exceedance", "sensitivity", "report"]


def _source(source):
    """(summary text or None, its name or file, the sweep's folder or "") of a DataFrame of
    ``dorv.sweep``, a sweep's folder or its summary.csv."""
    if isinstance(source, pd.DataFrame):
        # The table as it stands (a subset of the rows keeps its columns), written as a summary.
        frame = source.copy()
        for column in frame.columns:
            if frame[column].dtype == "boolean" or frame[column].dtype == bool:
                frame[column] = frame[column].map(
                    lambda v: "" if v is pd.NA else ("true" if v else "false"))
        return frame.to_csv(index=False, na_rep="", lineterminator="\n"), "the DataFrame", ""
    path = fs_path(source, "source")
    if os.path.isdir(path):
        return None, os.path.join(path, "summary.csv"), path
    return None, path, os.path.dirname(path) or "."


def _at_text(at):
    """--at's text of ``at``: a number, a text as --at takes it, or a mapping of names to
    locations."""
    if at is None:
        return ""
    if isinstance(at, str):
        return at
    if isinstance(at, numbers.Real) and not isinstance(at, bool):
        return repr(float(at))
    if isinstance(at, dict):
        items = []
        for name, x in at.items():
            if not isinstance(x, numbers.Real) or isinstance(x, bool):
                raise TypeError(f"at: a location in metres for {name!r}, not {x!r}")
            items.append(f"{float(x)!r}={name}")
        return ",".join(items)
    raise TypeError("at: a location (m), a text such as '4800=cable-A,6500=cable-B', or a dict "
                    f"{{'cable-A': 4800}}, not {type(at).__name__}")


def _frame(csv_text):
    return pd.read_csv(io.StringIO(csv_text), keep_default_na=False,
                       na_values={"x_m": [""], "value": [""], "lower_90": [""],
                                  "upper_90": [""], "count": [""], "spearman": [""]})


def exceedance(source, at=None):
    """The exceedance of a sweep's runouts and fronts, with its 90 % Wilson bands.

    The table ``dorv-plot --sweep SUMMARY --exceedance --at AT`` writes as exceedance.csv, row for
    row: P(runout > x) (``runout_exceedance``) and P(front_m >= x) (``front_reaches``) at each
    distinct value of the sound cases, thinned beyond 5000 points as the figure is, the 5/50/95 %
    final thickness over the kept sheets of a folder (``thickness_envelope``), the cases
    counted apart, and with named locations a ``front_reaches_location`` row for each and a last
    ``location`` column.

    Parameters
    ----------
    source : pandas.DataFrame or path
        A DataFrame of ``dorv.sweep`` (its rows as they stand, a subset too), or a sweep's
        folder, or its summary.csv. A folder's kept sheets (``cases/case-N``) give the
        thickness envelope, and its sweep.toml the bed the locations are held to.
    at : float, str or dict, optional
        Where the hazard is asked for: a location (m); a text as ``--at`` takes it,
        ``"4800=cable-A,6500=cable-B"``; or a dict ``{"cable-A": 4800, "cable-B": 6500}``.

    Returns
    -------
    pandas.DataFrame
        exceedance.csv's columns: ``curve``, ``x_m``, ``value``, ``lower_90``, ``upper_90``,
        ``cases``, ``count`` (and ``location``). ``df.attrs`` holds ``"csv"`` (the table's
        text, dorv-plot's bytes), ``"at"`` (the line dorv-plot prints for each location) and
        ``"warnings"``.

    Raises
    ------
    ValueError
        A summary that cannot be read, a form of ``at`` that is none, or a location off the bed
        of the folder's sweep, with dorv-plot's reason.

    Examples
    --------
    >>> df = dorv.sweep(case, {"tau_y": "lognormal:200:1.5"}, sample="lhs:200")
    >>> table = dorv.exceedance(df, at={"cable-A": 4800})
    >>> table[table.curve == "front_reaches_location"]
    """
    text, name, folder = _source(source)
    d = _dorv.exceedance(text=text, name=name, folder=folder, at=_at_text(at))
    df = _frame(d["csv"])
    df.attrs.update(csv=d["csv"], at=list(d["lines"]), warnings=list(d["warnings"]))
    return df


def sensitivity(source, design_rows=None):
    """Spearman's rank correlation of each varied input with each measure, and Sobol indices.

    The table ``dorv-plot --sweep SUMMARY --sensitivity`` writes as sensitivity.csv: one row per
    input and measure (runout_m, front_m, stop_time_min, max_final_depth_m, deposit_length_m)
    over the cases with a deposit; of a Saltelli design also the first-order and total Sobol
    indices with their 90 % bootstrap intervals.

    Parameters
    ----------
    source : pandas.DataFrame or path
        A DataFrame of ``dorv.sweep``, or a sweep's folder (whose sweep.toml names a Saltelli
        design), or its summary.csv.
    design_rows : int, optional
        The rows N of the Saltelli design (``sample="saltelli:N"``) the cases were drawn in,
        for a DataFrame; a folder's sweep.toml gives them.

    Returns
    -------
    pandas.DataFrame
        sensitivity.csv's columns: ``input``, ``measure``, ``spearman``, ``cases`` (and the
        ``sobol_...`` ones). ``df.attrs`` holds ``"csv"`` (dorv-plot's bytes) and
        ``"warnings"``.

    Raises
    ------
    ValueError
        A summary that cannot be read, or ``design_rows`` not above zero.
    """
    text, name, folder = _source(source)
    if design_rows is not None and (isinstance(design_rows, bool) or
                                    not isinstance(design_rows, numbers.Integral)):
        raise TypeError(f"design_rows: a count of rows, not {design_rows!r}")
    d = _dorv.sensitivity(text=text, name=name, folder=folder,
                          design_rows=None if design_rows is None else int(design_rows))
    df = _frame(d["csv"])
    df.attrs.update(csv=d["csv"], warnings=list(d["warnings"]))
    return df


def report(source, out_dir=None):
    """Write a sweep's report.html, the page ``dorv-plot --report DIR`` writes.

    One self-contained HTML file, its figures inline as SVG: the sweep's provenance and inputs,
    the calibration's ranking, the runout, exceedance (with the named locations sweep.toml
    records) and sensitivity figures and tables, the stop reasons and the warnings. It is made
    by the same code as dorv-plot's, so that it differs from dorv-plot's only in its last line,
    who made it and when.

    Parameters
    ----------
    source : path or pandas.DataFrame
        A sweep's folder (summary.csv and the sweep.toml beside it, its kept sheets), or a
        DataFrame of ``dorv.sweep``, whose rows are reported as a summary without a sweep.toml.
    out_dir : path, optional
        The folder of report.html, made when missing; by default the sweep's folder. A
        DataFrame needs one.

    Returns
    -------
    str
        The path of report.html.

    Raises
    ------
    ValueError
        A folder that is no sweep's, a summary that cannot be read, or targets dorv-sweep would
        refuse, with dorv-plot's reason.
    dorv.ResultFileError
        report.html or its folder could not be written.
    RuntimeError
        The module was built without Qt, which draws the figures.

    Examples
    --------
    >>> dorv.report("sweep")
    'sweep/report.html'
    """
    if not hasattr(_dorv, "report"):
        raise RuntimeError("dorv.report needs the module built with Qt (DORV_UI), which draws "
                           "the figures")
    out = "" if out_dir is None else fs_path(out_dir, "out_dir")
    maker = "dorv.report (Python)"
    if isinstance(source, pd.DataFrame):
        if not out:
            raise ValueError("out_dir: a DataFrame's report needs a folder to be written to")
        text, _, _ = _source(source)
        with tempfile.TemporaryDirectory(prefix="dorv-report-") as scratch:
            with open(os.path.join(scratch, "summary.csv"), "w", encoding="utf-8",
                      newline="") as f:
                f.write(text)
            d = _dorv.report(dir=scratch, out_dir=out,
                             title="Sweep report: a DataFrame of dorv.sweep", maker=maker)
    else:
        folder = fs_path(source, "source")
        d = _dorv.report(dir=folder, out_dir=out, title="Sweep report: " + folder, maker=maker)
    if d["error"]:
        raise ResultFileError(d["error"], filename=d["path"])
    return d["path"]
