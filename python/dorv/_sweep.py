"""dorv.sweep: many cases of one case through dorv-sweep's own plan, runner and summary."""

import io
import os
import tempfile

from . import _dorv
from ._bed import write_bed
from ._case import BOX_OF, PHYSICS_WORDS, Case, number_text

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


def _frame(summary, columns, varied):
    """summary.csv's text as a DataFrame: its columns, numbers exactly as written."""
    import csv
    import pandas
    rows = list(csv.reader(io.StringIO(summary)))
    header, body = rows[0], rows[1:]
    kinds = dict(columns)
    data = {}
    for k, name in enumerate(header):
        cells = [r[k] for r in body]
        kind = "case" if k == 0 else kinds.get(name) if name not in varied else "varied"
        if kind == "case":
            data[name] = pandas.array([int(c) for c in cells], dtype="int64")
        elif kind == "number":
            data[name] = pandas.array([float(c) if c else float("nan") for c in cells],
                                      dtype="float64")
        elif kind == "flag":
            # true, false, or empty when not known.
            data[name] = pandas.array([None if c == "" else c == "true" for c in cells],
                                      dtype="boolean")
        elif kind == "varied":
            # The node count in whole numbers, the other inputs as numbers, the rheology as text.
            try:
                if _sweep_name(name).lower() in ("nodes", "txtnodes"):
                    data[name] = pandas.array([int(c) for c in cells], dtype="int64")
                else:
                    data[name] = pandas.array([float(c) for c in cells], dtype="float64")
            except ValueError:
                data[name] = cells
        else:
            data[name] = cells
    return pandas.DataFrame(data, columns=header)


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
          step=None, correlate=None, check_step=None, target_runout=None, target_stop_time=None,
          target_depth=None, tolerance=None,
          jobs=None, progress=False):
    """Runs the cases of a sweep of `case` and returns summary.csv's table as a DataFrame.

    `vary` maps inputs to values: a case field (tau_y) or dorv-sweep's name (TauY), the column
    named as given, to a sequence of values or a text as dorv-sweep's --vary takes it
    ("50:500:10", "0.5:50:8:log", "hb,bilinear"). `sample` ("lhs:200:1", "random:50") draws
    cases instead of the grid; `search` refines one range around the targets. The rows are
    dorv-sweep's for the same description, bit for bit but wall_s; df.attrs holds the
    summary's text ("summary_csv"), the counts, and the ranking and fitting intervals that
    dorv-sweep prints. `jobs` None runs on every core; `progress` shows a tqdm bar where tqdm
    is installed. `step` is dorv-sweep's --step: "auto", "proposal" or "file" (the case's
    delta_t); None as dorv-sweep has it, auto with the implicit scheme. `correlate` maps pairs
    of sampled inputs, by their column names, to a rank correlation ({("TauY", "GammaR"): -0.5}),
    as --correlate A,B=RHO. `check_step` runs cases again at half their step, as --check-step:
    True for every case, a share for some ("10%" or 10). Ctrl-C stops the running cases and
    raises KeyboardInterrupt.
    """
    if not isinstance(case, Case):
        raise TypeError(f"sweep needs a dorv.Case, not {type(case).__name__}")
    if not vary:
        raise ValueError("vary: give at least one input to vary")
    texts, points, _ = case.texts()
    args = [(str(name), f"{_sweep_name(str(name))}={_values_text(str(name), values)}")
            for name, values in vary.items()]
    pairs = [f"{a},{b}={rho!r}" for (a, b), rho in (correlate or {}).items()]
    if check_step is None or check_step is False:
        share = None
    elif check_step is True:
        share = ""
    else:
        share = check_step if isinstance(check_step, str) else f"{check_step!r}%"
    chosen = scheme or case.scheme or ""
    bar, update = _bar(progress)
    try:
        with tempfile.TemporaryDirectory(prefix="dorv-sweep-") as scratch:
            if points is not None:
                # The sweep's cases read their bed from a file, as dorv-sweep's do.
                texts["bed"] = os.path.join(scratch, "bed.txt")
                write_bed(texts["bed"], *points)
            d = _dorv.sweep(texts, case.rheology_key(), case.param_file or "", args,
                            sample or "", chosen, step or "", pairs, share, target_runout,
                            target_stop_time,
                            target_depth, tolerance, bool(search), int(budget or 0), resolution,
                            int(jobs or 0), update, case.physics_texts())
    finally:
        if bar is not None:
            bar.close()
    df = _frame(d["summary"], _dorv.summary_columns(), set(d["varied"]))
    df.attrs.update(summary_csv=d["summary"], counts=d["counts"], ranking=d["ranking"],
                    intervals=d["intervals"])
    return df
