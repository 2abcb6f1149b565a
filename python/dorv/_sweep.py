"""dorv.sweep: many cases of one case through dorv-sweep's own plan, runner and summary."""

import os
import tempfile

from . import _dorv
from ._bed import write_bed
from ._case import BOX_OF, PHYSICS_WORDS, Case, number_text, param_file_text, scheme_text
from ._paths import fs_path
from ._result import rest_tolerance_text, until_rest_args

_BOX_PREFIX = "txt"


def _sweep_name(name):
    """The name dorv-sweep's --vary knows for a case field (tau_y: TauY); others as given."""
    box = BOX_OF.get(name)
    if box is None:
        return name
    return box[len(_BOX_PREFIX):] if box.startswith(_BOX_PREFIX) else box


def _values_text(name, values):
    """VALUES as dorv-sweep's --vary takes them: a text as given (a range FROM:TO[:COUNT][:log]
    or a list), or the values of a sequence, each as the shortest text that reads back the same."""
    if isinstance(values, str):
        return values
    if name == "rheology" or name in PHYSICS_WORDS:
        return ",".join(str(v) for v in values)
    texts = [number_text(name, v) for v in values]
    if not texts:
        raise ValueError(f"vary {name}: no values")
    return ",".join(texts)


def _input_name(name):
    """dorv-sweep's name of an input named either way (tau_y or TauY), as its --correlate takes
    it; a name that is neither as given."""
    return _sweep_name(name)


def _real(name, value):
    """A number argument as a double, or None."""
    if value is None:
        return None
    if isinstance(value, (bool, str, bytes)):
        raise TypeError(f"{name}: a number or None, not {value!r}")
    try:
        return float(value)
    except (TypeError, ValueError):
        raise TypeError(f"{name}: a number or None, not {type(value).__name__}") from None


def _target(name, value):
    """A target as (value, uncertainty or None): a number, or a pair of numbers."""
    if isinstance(value, (tuple, list)):
        if len(value) != 2:
            raise TypeError(f"{name}: a number or a pair (value, uncertainty), not {value!r}")
        return (_real(name, value[0]), _real(name, value[1]))
    number = _real(name, value)
    return None if number is None else (number, None)


def _text(name, value, what):
    if value is not None and not isinstance(value, str):
        raise TypeError(f"{name}: {what} or None, not {value!r}")
    return value or ""


def _frame(columns):
    """The summary's table from the engine's columns: numbers as the doubles the summary writes
    (NaN where its cell is empty), whole numbers as int64, flags as pandas booleans."""
    import pandas
    data = {}
    for name, kind, values in columns:
        if kind in ("case", "integer"):
            data[name] = pandas.array(values, dtype="int64")
        elif kind == "number":
            data[name] = pandas.array(values, dtype="float64")
        elif kind == "flag":
            data[name] = pandas.array(values, dtype="boolean")
        else:
            data[name] = list(values)
    return pandas.DataFrame(data, columns=[name for name, _, _ in columns])


def _bar(progress):
    if not progress:
        return None, None
    try:
        from tqdm.auto import tqdm
    except ImportError:
        return None, None
    bar = tqdm(unit="case", desc="dorv.sweep")

    def update(done, total):
        if bar.total != total:
            bar.total = total
        bar.update(done - bar.n)
    return bar, update


def sweep(case, vary, *, sample=None, search=False, budget=None, resolution=None, scheme=None,
          step=None, correlate=None, check_step=None, until_rest=None, target_runout=None,
          target_stop_time=None,
          target_depth=None, target_tail=None, target_length=None, target_profile=None,
          target_velocity=None, tolerance=None,
          jobs=None, progress=False, keep_sheets=None, rest_tolerance=None, calibrate=None,
          lanes=None):
    """Run a sweep of a case and return its summary as a DataFrame.

    The sweep goes through dorv-sweep's own plan, cases, runner and summary: for the same
    description the rows are dorv-sweep's bit for bit, ``wall_s`` aside.

    Parameters
    ----------
    case : dorv.Case
        The base case; the inputs not varied keep its values.
    vary : dict
        Input to values. An input is a case field (``"tau_y"``) or dorv-sweep's name
        (``"TauY"``), and its column is named as given. Values are a sequence (numbers, or
        rheology keys) or a text as ``--vary`` takes it: ``"50:500:10"``, ``"0.5:50:8:log"``,
        ``"50:500"`` (for a sample or a search), ``"hb,bilinear"``, or a distribution
        (``"normal:120:20"``, ``"lognormal:100:1.3"``, ``"uniform:50:150"``,
        ``"triangular:50:100:150"``) for a sample.
    sample : str, optional
        ``"lhs:N[:SEED]"``, ``"random:N[:SEED]"`` or ``"saltelli:N[:SEED]"``: cases drawn
        instead of the full grid; ``"posterior:DIR:N[:SEED]"``: N members of the calibration
        in DIR drawn by weight, each with new draws of the inputs varied here.
    search : bool, default False
        Refine one or two ranges around the targets in rounds.
    budget : int, optional
        Runs a search takes at most (dorv-sweep's default 400); cases a calibration takes at
        most (default 1000).
    resolution : float, optional
        A search's smallest step (default 1/1000 of the range).
    scheme : {"classic", "implicit"}, optional
        The Herschel-Bulkley cases' scheme; else the case's, else implicit.
    step : {"auto", "proposal", "file"}, optional
        dorv-sweep's ``--step``; None is its default (auto with the implicit scheme).
    correlate : dict, optional
        Pairs of sampled inputs, by either of their names, to a rank correlation:
        ``{("tau_y", "gamma_r"): -0.5}``, as ``--correlate``.
    check_step : bool, str or float, optional
        Run cases again at half their step: True for every case, a share (``"10%"`` or 10) for
        some, as ``--check-step``.
    until_rest : bool or float, optional
        Run every case on past its ``end_time`` until at rest, as ``--until-rest``: True to at
        most ten times ``end_time``, a number for that ceiling in minutes.
    rest_tolerance : bool, str or float, optional
        With `until_rest`, as ``--rest-tolerance``: an implicit case's deposit also counts as at
        rest once the travel still to come is within it: True for 1 % of the runout, ``"P%"``
        of the runout, or a length in metres.
    target_runout, target_stop_time, target_depth, target_tail, target_length : float or pair, optional
        Observed runout (m), stop time (min), greatest final thickness (m), tail location (m)
        and deposit length (m) the cases are ranked against; a pair ``(3340, 30)`` gives the
        observation with its uncertainty, one standard deviation in its units, as
        ``--target-runout 3340:30``: the summary then has ``loglik`` and ``misfit_<target>``
        columns and is ranked by the Gaussian log-likelihood.
    target_profile : path, optional
        An observed deposit's CSV of location and thickness, as ``--target-profile``, with
        an optional third column of one standard deviation per point.
    target_velocity : float or pair, optional
        The greatest front speed over the run (m/s, the summary's ``max_front_velocity_ms``),
        as ``--target-velocity``; a pair ``(12, 2)`` with its uncertainty. Its
        ``misfit_velocity`` column comes after every other.
    tolerance : float, optional
        Percent within which every target must be met for a case to fit (default 1).
    jobs : int, optional
        Cases run at once, 1 to 1024; None runs on every core.
    lanes : int, optional
        Cases each job steps together, 1 to 8, as ``--lanes``; None is dorv-sweep's default, 4.
        The rows are the same whatever it is, ``wall_s`` aside.
    progress : bool, default False
        Show a tqdm bar where tqdm is installed.
    keep_sheets : path, optional
        Also write each case's two sheets, as ``dorv-sweep --keep-sheets`` writes them into
        ``DIR/cases``: case N's into ``keep_sheets/case-N/outfile.csv`` and ``frntfile.csv``,
        the folders made as needed. None writes no sheet.
    calibrate : str, optional
        ``"N[:SEED]"`` (or ``""`` for 100 cases, seed 1): the posterior of the varied inputs by
        tempered sequential Monte Carlo, as ``dorv-sweep --calibrate``; ``df.attrs`` then also
        holds ``"posterior_csv"``, ``"posterior_txt"``, ``"posterior_inputs_csv"``,
        ``"posterior_correlations_csv"`` and ``"flow_curve_csv"``, the texts of its files.
        :func:`dorv.calibrate` gives them as tables.

    Returns
    -------
    pandas.DataFrame
        summary.csv's table: ``case``, one column per varied input, then the summary's own.
        ``df.attrs`` holds ``"summary_csv"`` (the summary's text), ``"counts"``, ``"ranking"``
        and ``"intervals"`` (what dorv-sweep prints).

    Raises
    ------
    ValueError
        A description dorv-sweep refuses, with its reason, named by these arguments.
    TypeError
        An argument of the wrong kind.
    dorv.ResultFileError
        A kept sheet could not be written (``"case N: "`` and the run's message, its
        ``filename`` and ``errno``); the sweep stops there, as dorv-sweep stops with status 4.
    MemoryError
        The cases could not have the memory they needed.
    KeyboardInterrupt
        Ctrl-C, once the running cases have stopped.

    Examples
    --------
    >>> case = dorv.Case.from_param_file("examples/hb/dorvparm.prm")
    >>> df = dorv.sweep(case, {"tau_y": "50:500:10"}, target_runout=1791.5, tolerance=0.5)
    >>> df[["tau_y", "runout_m"]].head()
    """
    if not isinstance(case, Case):
        raise TypeError(f"sweep needs a dorv.Case, not {type(case).__name__}")
    if not isinstance(vary, dict):
        raise TypeError(f"vary: a dict of inputs to their values, not {type(vary).__name__}")
    if not vary:
        raise ValueError("vary: give at least one input to vary")
    correlate = correlate or {}
    if not isinstance(correlate, dict) or not all(
            isinstance(pair, tuple) and len(pair) == 2 for pair in correlate):
        raise TypeError("correlate: a dict of pairs of inputs to a rank correlation, "
                        "{('tau_y', 'gamma_r'): -0.5}")
    texts, points, _ = case.texts()
    param_file = param_file_text(case)
    args = [(str(name), f"{_sweep_name(str(name))}={_values_text(str(name), values)}")
            for name, values in vary.items()]
    pairs = [f"{_input_name(str(a))},{_input_name(str(b))}={rho!r}"
             for (a, b), rho in correlate.items()]
    if check_step is None or check_step is False:
        share = None
    elif check_step is True:
        share = ""
    else:
        share = check_step if isinstance(check_step, str) else f"{check_step!r}%"
    rest, ceiling = until_rest_args(until_rest)
    rest_text = None if not rest else "" if ceiling is None else repr(ceiling)
    sample = _text("sample", sample, "a text such as 'lhs:200:1'")
    if calibrate is not None:
        calibrate = _text("calibrate", calibrate, "a population N[:SEED] such as '100:1'")
    step = _text("step", step, "'auto', 'proposal', 'file'")
    profile = None if target_profile is None else fs_path(target_profile, "target_profile")
    sheets = None if keep_sheets is None else fs_path(keep_sheets, "keep_sheets")
    chosen = scheme_text(scheme) or scheme_text(case.scheme, "case.scheme") or ""
    targets = [_target(name, value) for name, value in
               (("target_runout", target_runout), ("target_stop_time", target_stop_time),
                ("target_depth", target_depth), ("target_tail", target_tail),
                ("target_length", target_length), ("target_velocity", target_velocity))]
    targets += [_real("tolerance", tolerance), _real("resolution", resolution)]
    bar, update = _bar(progress)
    try:
        with tempfile.TemporaryDirectory(prefix="dorv-sweep-") as scratch:
            if points is not None:
                # The sweep's cases read their bed from a file, as dorv-sweep's do.
                texts["bed"] = os.path.join(scratch, "bed.txt")
                write_bed(texts["bed"], *points)
            runout, stop_time, depth, tail, length, velocity, within, resolution = targets
            d = _dorv.sweep(texts=texts, rheology=case.rheology_key(), param_file=param_file,
                            vary=args, sample=sample, scheme=chosen, step=step,
                            correlate=pairs, check_step=share, until_rest=rest_text,
                            target_runout=runout,
                            target_stop_time=stop_time, target_depth=depth,
                            target_tail=tail, target_length=length, target_profile=profile,
                            tolerance=within,
                            search=bool(search), budget=budget, resolution=resolution,
                            jobs=jobs, progress=update, keep_sheets=sheets,
                            physics=case.physics_texts(), target_velocity=velocity,
                            rest_tolerance=rest_tolerance_text(rest_tolerance),
                            calibrate=calibrate, lanes=lanes)
    finally:
        if bar is not None:
            bar.close()
    df = _frame(d["columns"])
    df.attrs.update(summary_csv=d["summary"], counts=d["counts"], ranking=d["ranking"],
                    intervals=d["intervals"], sweep_toml=d["sweep_toml"])
    if calibrate is not None:
        if d["posterior_fault"]:
            raise ValueError("no posterior: " + d["posterior_fault"])
        df.attrs.update(posterior_csv=d["posterior"], posterior_txt=d["posterior_summary"],
                        posterior_inputs_csv=d["posterior_inputs"],
                        posterior_correlations_csv=d["posterior_correlations"],
                        flow_curve_csv=d["flow_curve"])
    return df


class Calibration:
    """A calibration's posterior, as ``dorv-sweep --calibrate`` writes it into its folder.

    Attributes: ``posterior`` (posterior.csv: each member's inputs, weight, misfits and
    measures), ``inputs`` (posterior_inputs.csv: each input's prior and posterior 5, 50 and 95 %),
    ``correlations`` (posterior_correlations.csv, empty for one input), ``flow_curve``
    (flow_curve.csv, None when there is none), ``summary`` (every case run, as
    :func:`dorv.sweep` returns it) and ``report`` (posterior.txt).
    """

    def __init__(self, summary):
        import io

        import pandas as pd

        def table(text):
            return pd.read_csv(io.StringIO(text)) if text else None

        a = summary.attrs
        self.summary = summary
        self.posterior = table(a["posterior_csv"])
        self.inputs = table(a["posterior_inputs_csv"])
        self.correlations = table(a["posterior_correlations_csv"] or
                                  "input_a,input_b,correlation\n")
        self.flow_curve = table(a["flow_curve_csv"])
        self.report = a["posterior_txt"]

    def __repr__(self):
        return self.report


# The files a calibration leaves beside its summary, by the attrs that hold their texts.
_POSTERIOR_FILES = (("posterior.csv", "posterior_csv"), ("posterior.txt", "posterior_txt"),
                    ("posterior_inputs.csv", "posterior_inputs_csv"),
                    ("posterior_correlations.csv", "posterior_correlations_csv"),
                    ("flow_curve.csv", "flow_curve_csv"))


def save(source, folder):
    """Writes a sweep's folder as ``dorv-sweep --out-dir`` leaves it.

    summary.csv and sweep.toml, and for a calibration its posterior files, so that
    ``dorv-plot --report``, :func:`dorv.report`, ``dorv-sweep --sweep`` and a hazard sample
    ``sample="posterior:FOLDER:N"`` read the folder as the command's.

    Parameters
    ----------
    source : pandas.DataFrame or dorv.Calibration
        What :func:`dorv.sweep` or :func:`dorv.calibrate` returned.
    folder : path
        Made when missing; one that already holds a sweep (its summary.csv or sweep.toml) is
        refused, so that no result is replaced.

    Returns
    -------
    str
        The folder.

    Raises
    ------
    FileExistsError
        The folder already holds a sweep.
    ValueError
        A source that is neither, or a sweep whose inputs were named as the case's fields
        (``tau_y``) rather than as dorv-sweep names them (``TauY``).
    """
    frame = source.summary if isinstance(source, Calibration) else source
    attrs = getattr(frame, "attrs", {})
    if "summary_csv" not in attrs or "sweep_toml" not in attrs:
        raise ValueError("save: a DataFrame of dorv.sweep or a dorv.Calibration")
    if not attrs["sweep_toml"]:
        raise ValueError("save: sweep.toml names the inputs as dorv-sweep does; vary them by "
                         "those names (TauY, not tau_y) to save the sweep's folder")
    folder = fs_path(folder, "folder")
    files = [("summary.csv", attrs["summary_csv"]), ("sweep.toml", attrs["sweep_toml"])]
    files += [(name, attrs[key]) for name, key in _POSTERIOR_FILES if attrs.get(key)]
    os.makedirs(folder, exist_ok=True)
    for name in ("summary.csv", "sweep.toml"):
        if os.path.lexists(os.path.join(folder, name)):
            raise FileExistsError(f"save: {os.path.join(folder, name)} holds a sweep already")
    # Each file whole or not at all: written beside, then renamed over its name.
    for name, text in files:
        path = os.path.join(folder, name)
        side = path + ".part"
        with open(side, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        os.replace(side, path)
    return os.fspath(folder)


def calibrate(case, vary, *, population=100, seed=1, budget=None, scheme=None, step=None,
              check_step=None, until_rest=None, target_runout=None, target_stop_time=None,
              target_depth=None, target_tail=None, target_length=None, target_profile=None,
              tolerance=None, jobs=None, progress=False, keep_sheets=None):
    """The posterior of the varied inputs given the targets, as ``dorv-sweep --calibrate``.

    A population drawn from the ranges and distributions of ``vary`` (the prior) is carried to
    the targets' Gaussian likelihood by likelihood-tempered sequential Monte Carlo, through the
    same rounds, cases and files as dorv-sweep's (docs/calibration-posterior.md).

    Parameters
    ----------
    case : dorv.Case
        The base case; the inputs not varied keep its values.
    vary : dict
        Input to a range (``"50:500"``, ``"0.5:50:log"``) or a distribution, as for
        :func:`dorv.sweep`.
    population : int, default 100
        Members of the population, the first round's cases.
    seed : int, default 1
        The seed of the first population and of every stage.
    budget : int, optional
        Cases at most, the first population's included (default 1000).
    scheme, step, check_step, until_rest : optional
        As for :func:`dorv.sweep`.
    target_runout, target_stop_time, target_depth, target_tail, target_length : float or pair
        The observations, at least one as ``(value, sd)``, as for :func:`dorv.sweep`.
    target_profile : path, optional
        An observed deposit's CSV, as for :func:`dorv.sweep`.
    tolerance : float, optional
        The uncertainty, in percent, of a target given without one.
    jobs : int, optional
        Cases run at once; None runs on every core.
    progress : bool, default False
        Show a tqdm bar where tqdm is installed.
    keep_sheets : path, optional
        Also write each case's two sheets, as for :func:`dorv.sweep`.

    Returns
    -------
    dorv.Calibration
        The posterior's tables and report.

    Raises
    ------
    ValueError
        A description dorv-sweep refuses, with its reason; or a first population with no member
        of any likelihood.
    """
    if isinstance(population, bool) or not isinstance(population, int):
        raise TypeError("population: a whole number of cases")
    if isinstance(seed, bool) or not isinstance(seed, int):
        raise TypeError("seed: a whole number")
    df = sweep(case, vary, budget=budget, scheme=scheme, step=step, check_step=check_step,
               until_rest=until_rest, target_runout=target_runout,
               target_stop_time=target_stop_time, target_depth=target_depth,
               target_tail=target_tail, target_length=target_length,
               target_profile=target_profile, tolerance=tolerance, jobs=jobs, progress=progress,
               keep_sheets=keep_sheets, calibrate=f"{population}:{seed}")
    return Calibration(df)
