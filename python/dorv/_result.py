"""One run: dorv.run, the result it gives, and dorv.read_run, which reads one back."""

import json
import math
import os

import numpy as np

from . import _dorv
from ._case import Case, bed_points
from ._errors import BedError, InputError, result_file_error

# The deposit's measures, named as run.json names them; None once a run has gone unsound (or
# never started), as run.json has them.
MEASURES = ("at_rest", "tail_m", "initial_front_m", "runout_m", "deposit_length_m",
            "max_final_depth_m", "max_front_velocity_ms", "mass_travel_m", "mass_drop_m",
            "front_drop_over_travel")
# What every run says of its end, also as run.json names it.
END = ("outcome", "status", "message", "stopped", "scheme", "stop_reason", "stop_time_min",
       "front_m", "front_velocity_ms", "beyond_bed", "beyond_bed_time_min")

_TIDY_PROFILES, _TIDY_FRONT, _TIDY_RUN = "profiles.csv", "front.csv", "run.json"
_TIDY_CELLS = "cells.csv"
# The cells of each profile block, by cells.csv's columns: each cell's ends, its mean thickness
# (its volume over its length) and its volume per unit width.
CELLS = {"cell_x_from": "x_from_m", "cell_x_to": "x_to_m", "cell_depth": "mean_depth_m",
         "cell_volume": "volume_m2"}


class Result:
    """What a run left: how it ended, the deposit's measures, the front rows and the profiles.

    The scalar attributes carry run.json's names (outcome, status, message, stopped, scheme,
    stop_reason, stop_time_min, front_m, front_velocity_ms, at_rest, tail_m, initial_front_m,
    runout_m, deposit_length_m, max_final_depth_m, max_front_velocity_ms, mass_travel_m,
    mass_drop_m, front_drop_over_travel, beyond_bed, beyond_bed_time_min). ``front`` is an
    (rows, 3) array of time_min, x_m, u_ms, one row per row of the front-tracking sheet;
    ``profile_times`` (blocks,) and ``x``, ``depth``, ``velocity`` (blocks, nodes) the profile
    blocks of the output sheet, ``depth`` the thickness at the nodes as the sheet gives it.
    ``cell_x_from``, ``cell_x_to``, ``cell_depth`` and ``cell_volume`` (blocks, nodes - 1) are
    the cells of the same blocks, as cells.csv gives them: their ends, their mean thickness (the
    volume over the length, a profile that holds the deposit's volume) and their volume per
    unit width; None where they were not recorded (the sheets, tables of an earlier version).
    ``notes`` are the closing records of the sheets, ``case`` the
    case as run (delta_t as used), ``files`` what was written or read, ``source`` one of
    "memory", "tidy", "sheets".
    """

    def __init__(self, **values):
        self.__dict__.update(values)

    def front_frame(self):
        """The front rows as a pandas DataFrame (time_min, x_m, u_ms)."""
        import pandas
        return pandas.DataFrame(self.front, columns=["time_min", "x_m", "u_ms"])

    def __repr__(self):
        def n(v, digits=4):
            return "None" if v is None else f"{v:.{digits}f}"
        return (f"<dorv.Result {self.outcome} ({self.stop_reason}) at {n(self.stop_time_min, 3)} "
                f"min: runout {n(self.runout_m)} m, front {n(self.front_m)} m; "
                f"{len(self.front)} front rows, {len(self.profile_times)} profile blocks>")


def _measured(values, measured):
    for name in MEASURES:
        if not measured:
            values[name] = None
    if not values.get("beyond_bed"):
        values["beyond_bed_time_min"] = None
    return values


def run(case, out_dir=None, *, tidy=False, scheme=None, step=None, out_file="outfile.csv",
        front_file="frntfile.csv"):
    """Runs the case in memory and returns its Result.

    With `out_dir` the run also writes its two sheets there (and with `tidy` the tidy tables),
    as dorv-batch --out-dir writes them. `scheme` ("classic" or "implicit") stands for the
    case's. `step` stands for the case's delta_t: "proposal" (Calculate Time Step's), "auto"
    (the longest the scheme answers to: up to 30 times the proposal for the implicit scheme, the
    proposal for the classic one; docs/model.md) or a number of seconds. Raises InputError
    for an input that fails its check (nothing written), BedError for a refused bed,
    ResultFileError (an OSError) for a result file that cannot be written.
    Ctrl-C stops the run within a fraction of a second, the sheets completed and closed, and
    raises KeyboardInterrupt. The GIL is released while the run steps.
    """
    if not isinstance(case, Case):
        raise TypeError(f"run needs a dorv.Case, not {type(case).__name__}")
    scheme = scheme or case.scheme or "classic"
    if tidy and out_dir is None:
        raise ValueError("the tidy tables are written beside the sheets: give out_dir")
    texts, points, why_not = case.texts(step=step, scheme=scheme)
    rheology = case.rheology_key()
    folder = None if out_dir is None else os.fsdecode(os.fspath(out_dir))
    d = _dorv.run(texts, rheology, points, scheme, folder, out_file, front_file, tidy,
                  case.param_file or "", case.physics_texts())
    outcome = d["outcome"]
    if outcome == "refused":
        message = d["message"]
        if d["input"] == "delta_t" and message == "INPUT MISSING!" and why_not:
            message = why_not
        raise InputError(message, d["input"], d["box"] or None)
    if outcome == "bed_refused":
        raise BedError(d["message"], d["bed_file"] or None)
    files = {}
    if folder is not None:
        files = {"output_sheet": os.path.join(folder, out_file),
                 "front_sheet": os.path.join(folder, front_file)}
        if tidy:
            files.update({"profiles": os.path.join(folder, _TIDY_PROFILES),
                          "front": os.path.join(folder, _TIDY_FRONT),
                          "cells": os.path.join(folder, _TIDY_CELLS),
                          "run": os.path.join(folder, _TIDY_RUN)})
    if outcome == "result_file_failed":
        raise result_file_error(d["message"], list(files.values()))
    values = {name: d[name] for name in END + MEASURES}
    _measured(values, d["started"] and outcome != "unsound")
    ran = case.copy(delta_t=d["delta_t"], scheme=scheme)
    return Result(**values, notes=list(d["notes"]), front=d["front"],
                  profile_times=d["profile_times"], x=d["x"], depth=d["depth"],
                  velocity=d["velocity"], **{name: d[name] for name in CELLS}, case=ran,
                  files=files, source="memory")


def _columns(path, wanted):
    """The named columns of a tidy table, each as an array of the numbers written."""
    with open(path, encoding="utf-8") as f:
        header = f.readline().strip().split(",")
        missing = [w for w in wanted if w not in header]
        if missing:
            raise ValueError(f"{path}: no column {', '.join(missing)}")
        rows = [line.rstrip("\n").split(",") for line in f if line.strip()]
    at = [header.index(w) for w in wanted]
    return [np.array([float(r[k]) for r in rows], dtype=float) for k in at]


def _read_cells(folder, info, blocks, nodes):
    """cells.csv's columns as (blocks, nodes - 1) arrays, by their names on the Result; None
    for each when run.json names no cells.csv (tables of an earlier version)."""
    path = os.path.join(folder, _TIDY_CELLS)
    if "cells" not in info.get("files", {}):
        return {name: None for name in CELLS}, None
    if not os.path.isfile(path):
        raise ValueError(f"{path}: run.json names it, but it is not there")
    block, cell, *columns = _columns(path, ["block", "cell"] + list(CELLS.values()))
    cells = max(nodes - 1, 0)
    if len(block) != blocks * cells or (len(block) and (
            not np.array_equal(block, np.repeat(np.arange(blocks), cells))
            or not np.array_equal(cell, np.tile(np.arange(1, cells + 1), blocks)))):
        raise ValueError(f"{path}: not {blocks} blocks of {cells} cells")
    return ({name: c.reshape(blocks, cells) for name, c in zip(CELLS, columns)}, path)


def _read_tidy(folder, out_file, front_file):
    run_path = os.path.join(folder, _TIDY_RUN)
    with open(run_path, encoding="utf-8", errors="surrogateescape") as f:
        info = json.load(f)
    t, node, x, depth, u, block = _columns(os.path.join(folder, _TIDY_PROFILES),
                                           ["time_min", "node", "x_m", "depth_m", "velocity_ms",
                                            "block"])
    nodes = int(info["inputs"]["Nodes"])
    blocks = int(block.max()) + 1 if len(block) else 0
    if len(t) != blocks * nodes:
        raise ValueError(f"{os.path.join(folder, _TIDY_PROFILES)}: not {blocks} blocks of "
                         f"{nodes} nodes")
    shape = (blocks, nodes)
    ft, fx, fu = _columns(os.path.join(folder, _TIDY_FRONT),
                          ["time_min", "front_m", "front_velocity_ms"])
    values = {name: info.get(name) for name in END + MEASURES}
    measured = info.get("runout_m") is not None
    for name in MEASURES:
        if measured and values[name] is None and name != "at_rest":
            values[name] = math.nan  # a measure that is not a number is written as null
    _measured(values, measured)
    notes = [info["note"]] if info.get("note") else []
    files = {"profiles": os.path.join(folder, _TIDY_PROFILES),
             "front": os.path.join(folder, _TIDY_FRONT), "run": run_path}
    cells, cells_path = _read_cells(folder, info, blocks, nodes)
    if cells_path:
        files["cells"] = cells_path
    sheet_names = info.get("files", {})
    out_path = os.path.join(folder, sheet_names.get("output_sheet", out_file))
    front_path = os.path.join(folder, sheet_names.get("front_sheet", front_file))
    if os.path.isfile(out_path) and os.path.isfile(front_path):
        sheets = _dorv.read_sheets(out_path, front_path)
        if "error" not in sheets:
            notes = ([sheets["note"]] if sheets["note"] else []) + list(sheets["remarks"])
            files.update({"output_sheet": out_path, "front_sheet": front_path})
    inputs = info["inputs"]
    bed = info["bed"]
    case = Case(xtail=inputs["XTail"], init_len=inputs["InitLen"], dmax=inputs["Dmax"],
                bed=bed["path"] if bed["path"] is not None else np.array(bed["points"], float),
                gamma_r=inputs["GammaR"], hb_exp=inputs["HBExp"], tau_y=inputs["TauY"],
                rho_mud=inputs["RhoMud"], rho_ambient=inputs["rhoambient"],
                art_visc=inputs["ArtVisc"], nodes=int(inputs["Nodes"]),
                delta_t=inputs["DeltaT"], end_time=inputs["EndTime"], out_path=folder,
                write_out_period=inputs["WriteOutPeriod"], rheology=inputs["rheology"],
                scheme=info.get("scheme"), **info.get("physics", {}))
    return Result(**values, notes=notes, front=np.column_stack([ft, fx, fu]).reshape(-1, 3),
                  profile_times=t.reshape(shape)[:, 0] if blocks else np.zeros(0),
                  x=x.reshape(shape), depth=depth.reshape(shape), velocity=u.reshape(shape),
                  **cells, case=case, files=files, source="tidy")


def _read_sheets(folder, out_file, front_file):
    out_path, front_path = os.path.join(folder, out_file), os.path.join(folder, front_file)
    for path in (out_path, front_path):
        if not os.path.isfile(path):
            raise FileNotFoundError(2, f"no result sheet {path}", path)
    s = _dorv.read_sheets(out_path, front_path)
    if "error" in s:
        raise ValueError(s["error"])
    front, x, depth = s["front"], s["x"], s["depth"]
    notes = ([s["note"]] if s["note"] else []) + list(s["remarks"])
    unsound = s["note"].startswith(_dorv.UNSOUND_NOTE_START)
    cut_short = s["note"].startswith(_dorv.CUT_SHORT_NOTE_START)
    beyond = [r for r in s["remarks"] if r.startswith(_dorv.BEYOND_BED_NOTE_START)]
    last = len(front) - 1
    values = {name: None for name in END + MEASURES}
    values.update(
        outcome="unsound" if unsound else "result_file_failed" if cut_short else None,
        scheme="implicit" if _dorv.IMPLICIT_NOTE in s["remarks"] else "classic",
        beyond_bed=bool(beyond))
    if last >= 0:
        values.update(stop_time_min=front[last, 0], front_m=front[last, 1],
                      front_velocity_ms=front[last, 2])
        if not unsound:
            values.update(initial_front_m=front[0, 1], runout_m=front[last, 1] - front[0, 1],
                          max_front_velocity_ms=front[:, 2].max())
    if len(x) and not unsound:
        values.update(tail_m=x[-1, 0], deposit_length_m=x[-1, -1] - x[-1, 0],
                      max_final_depth_m=depth[-1].max())
    h = s["header"]
    case = Case(xtail=h["xtail"], init_len=h["init_len"], dmax=h["dmax"], gamma_r=h["gamma_r"],
                hb_exp=h["hb_exp"], tau_y=h["tau_y"], rho_mud=h["rho_mud"],
                art_visc=h["art_visc"], nodes=h["nodes"], delta_t=h["delta_t"],
                end_time=h["end_time"], out_path=folder,
                rheology=s["rheology_names"].get(h["rheology"], h["rheology"]),
                scheme=values["scheme"])
    case.rho_ambient = case.write_out_period = case.bed = None
    return Result(**values, notes=notes, front=front, profile_times=s["profile_times"], x=x,
                  depth=depth, velocity=s["velocity"], **{name: None for name in CELLS}, case=case,
                  files={"output_sheet": out_path, "front_sheet": front_path}, source="sheets")


def read_run(folder, *, source="auto", out_file="outfile.csv", front_file="frntfile.csv"):
    """A finished run read back from its folder into a Result.

    `source` "tidy" reads profiles.csv, front.csv, cells.csv and run.json (every number as
    written, the measures from run.json); "sheets" reads the two sheets (numbers as printed; what the sheets
    do not record, such as the outcome of a run that ended well, is None); "auto" takes the tidy
    tables where they are, else the sheets.
    """
    folder = os.fsdecode(os.fspath(folder))
    if source not in ("auto", "tidy", "sheets"):
        raise ValueError(f"source must be 'auto', 'tidy' or 'sheets', not {source!r}")
    tidy = all(os.path.isfile(os.path.join(folder, n))
               for n in (_TIDY_PROFILES, _TIDY_FRONT, _TIDY_RUN))
    if source == "tidy" or (source == "auto" and tidy):
        if not tidy:
            raise FileNotFoundError(2, f"no tidy tables in {folder}", folder)
        return _read_tidy(folder, out_file, front_file)
    return _read_sheets(folder, out_file, front_file)
