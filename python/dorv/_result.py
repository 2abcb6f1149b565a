"""One run: dorv.run, the result it gives, and dorv.read_run, which reads one back."""

import json
import math
import os

import numpy as np

from . import _dorv
from ._case import PHYSICS_NAMES, Case, bed_points, param_file_text, scheme_text
from ._errors import InputError, ResultFileError
from ._paths import fs_path

# The deposit's measures, named as run.json names them; None once a run has gone unsound (or
# never started), as run.json has them.
MEASURES = ("at_rest", "tail_m", "initial_front_m", "runout_m", "deposit_length_m",
            "max_final_depth_m", "max_front_velocity_ms", "mass_travel_m", "mass_drop_m",
            "front_drop_over_travel")
# What every run says of its end, also as run.json names it.
END = ("outcome", "status", "message", "stopped", "scheme", "stop_reason", "stop_time_min",
       "front_m", "front_velocity_ms", "beyond_bed", "beyond_bed_time_min", "until_rest",
       "rest_ceiling_min")

_TIDY_PROFILES, _TIDY_FRONT, _TIDY_RUN = "profiles.csv", "front.csv", "run.json"
_TIDY_CELLS = "cells.csv"
# The cells of each profile block, by cells.csv's columns: each cell's ends, its mean thickness
# (its volume over its length) and its volume per unit width.
CELLS = {"cell_x_from": "x_from_m", "cell_x_to": "x_to_m", "cell_depth": "mean_depth_m",
         "cell_volume": "volume_m2"}
# And, where the run remoulds, each cell's strain and current yield strength.
STRENGTH = {"cell_strain": "strain", "cell_yield_strength": "yield_strength_pa"}


class Result:
    """What a run left: how it ended, the deposit's measures, the front rows and the profiles.

    Made by :func:`dorv.run` and :func:`dorv.read_run`, not by hand. The scalar attributes carry
    run.json's names and meanings.

    Attributes
    ----------
    outcome : str
        ``"complete"``, ``"out_of_gas"``, ``"unsound"`` or ``"stopped"``.
    status, message : str
        The final status line, and the fault of an unsound run.
    stopped : bool
        The run was stopped (Ctrl-C).
    scheme : str
        ``"classic"`` or ``"implicit"``.
    stop_reason : str
        ``"end_time"``, ``"front_slowed"``, ``"at_rest"``, ``"energy_quiet"``, ``"stopped"``
        or ``"unsound"``.
    stop_time_min, front_m, front_velocity_ms : float
        The time, front location and front velocity at the end.
    at_rest : bool or None
        Every node at rest at the end.
    tail_m, initial_front_m, runout_m, deposit_length_m, max_final_depth_m : float or None
        The deposit's measures (docs/model.md), m; None for an unsound run.
    max_front_velocity_ms, mass_travel_m, mass_drop_m, front_drop_over_travel : float or None
        The same: m/s, m, m, and H/L (NaN when the front did not travel).
    beyond_bed : bool
        The front passed the last bed point.
    beyond_bed_time_min : float or None
        When it first did.
    until_rest : bool or None
        The run was to go on past ``end_time`` until at rest.
    rest_ceiling_min : float or None
        To this time at most.
    front : numpy.ndarray
        (rows, 3): time_min, x_m, u_ms, one row per row of the front-tracking sheet.
    profile_times : numpy.ndarray
        (blocks,): the times of the output sheet's profile blocks, min.
    x, depth, velocity : numpy.ndarray
        (blocks, nodes): each block's node locations, thicknesses (as the sheet gives them)
        and velocities.
    cell_x_from, cell_x_to, cell_depth, cell_volume : numpy.ndarray or None
        (blocks, nodes - 1): the cells of the same blocks, as cells.csv gives them: their
        ends, their mean thickness (the volume over the length, a profile that holds the
        deposit's volume) and their volume per unit width; None where they were not recorded
        (the sheets, tables of an earlier version).
    cell_strain, cell_yield_strength : numpy.ndarray or None
        (blocks, nodes - 1): where the run remoulds (``remould_strain``), each cell's
        accumulated shear strain and its current yield strength, Pa; None otherwise.
    notes : list of str
        The sheets' closing records.
    case : dorv.Case
        The case as run (``delta_t`` as used).
    files : dict
        What was written or read, by kind (``"output_sheet"``, ``"run"``, ...).
    source : str
        ``"memory"``, ``"tidy"`` or ``"sheets"``.
    """

    def __init__(self, **values):
        self.__dict__.update(values)

    def front_frame(self):
        """The front rows as a pandas DataFrame.

        Returns
        -------
        pandas.DataFrame
            Columns time_min, x_m, u_ms: one row per row of ``front``.
        """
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


def until_rest_args(until_rest):
    """until_rest as the engine takes it: (on, ceiling in minutes or None)."""
    if until_rest is None or until_rest is False:
        return False, None
    if until_rest is True:
        return True, None
    if isinstance(until_rest, (int, float)) and not isinstance(until_rest, bool):
        return True, float(until_rest)
    raise TypeError("until_rest: False, True or a ceiling in minutes, not "
                    f"{type(until_rest).__name__}")


def run(case, out_dir=None, *, tidy=False, scheme=None, step=None, until_rest=False,
        out_file="outfile.csv", front_file="frntfile.csv"):
    """Run a case and return its Result, in memory and, with `out_dir`, on disk.

    Parameters
    ----------
    case : dorv.Case
        The inputs; each is checked as the input form checks it.
    out_dir : path, optional
        Write the two sheets there, as ``dorv-batch --out-dir`` does; nothing is written
        without it.
    tidy : bool, default False
        Also write profiles.csv, front.csv, cells.csv and run.json beside the sheets.
    scheme : {"classic", "implicit"}, optional
        Stands for the case's; the default is classic, as for dorv-batch.
    step : {"proposal", "auto"} or float, optional
        Stands for the case's ``delta_t``: Calculate Time Step's proposal, the longest step the
        scheme answers to (docs/model.md), or seconds.
    until_rest : bool or float, default False
        Run on past ``end_time`` until the deposit is at rest, as ``dorv-batch --until-rest``:
        True to at most ten times ``end_time``, a number for that ceiling in minutes. The
        result's ``until_rest`` and ``rest_ceiling_min`` say what was asked, ``at_rest``
        whether it came to rest.
    out_file, front_file : str
        The sheets' names in `out_dir`.

    Returns
    -------
    dorv.Result
        How the run ended, the deposit's measures, the front rows and the profile blocks.

    Raises
    ------
    dorv.InputError
        An input failed its check (the form's message); nothing is written.
    dorv.BedError
        The bed was refused; nothing is written.
    dorv.ResultFileError
        A result file could not be created or written.
    ValueError
        A path holds a NUL byte, or ``until_rest`` a ceiling that is not above zero; nothing is
        written.
    KeyboardInterrupt
        Ctrl-C on the main thread, once the sheets are completed and closed.

    Notes
    -----
    The GIL is released while the case steps: runs on a thread pool run side by side.

    Examples
    --------
    >>> res = dorv.run(dorv.Case.from_param_file("examples/hb/dorvparm.prm"))
    >>> res.runout_m, res.front[-1]
    """
    if not isinstance(case, Case):
        raise TypeError(f"run needs a dorv.Case, not {type(case).__name__}")
    scheme = scheme_text(scheme) or scheme_text(case.scheme, "case.scheme") or "classic"
    if tidy and out_dir is None:
        raise ValueError("the tidy tables are written beside the sheets: give out_dir")
    # Every name is checked before anything is written.
    folder = None if out_dir is None else fs_path(out_dir, "out_dir")
    out_file, front_file = fs_path(out_file, "out_file"), fs_path(front_file, "front_file")
    param_file = param_file_text(case)
    rest, ceiling = until_rest_args(until_rest)
    texts, points, why_not = case.texts(step=step, scheme=scheme)
    rheology = case.rheology_key()
    try:
        d = _dorv.run(texts=texts, rheology=rheology, bed=points, scheme=scheme, out_dir=folder,
                      out_file=out_file, front_file=front_file, tidy=tidy,
                      param_file=param_file, until_rest=rest, rest_ceiling=ceiling,
                      physics=case.physics_texts())
    except InputError as e:
        # A step left to the proposal that it cannot make: why not, rather than a missing input.
        if e.input == "delta_t" and e.message == "INPUT MISSING!" and why_not:
            raise InputError(why_not, e.input, e.box) from None
        raise
    outcome = d["outcome"]
    files = {}
    if folder is not None:
        files = {"output_sheet": os.path.join(folder, out_file),
                 "front_sheet": os.path.join(folder, front_file)}
        if tidy:
            files.update({"profiles": os.path.join(folder, _TIDY_PROFILES),
                          "front": os.path.join(folder, _TIDY_FRONT),
                          "cells": os.path.join(folder, _TIDY_CELLS),
                          "run": os.path.join(folder, _TIDY_RUN)})
    values = {name: d[name] for name in END + MEASURES}
    _measured(values, d["started"] and outcome != "unsound")
    ran = case.copy(delta_t=d["delta_t"], scheme=scheme)
    return Result(**values, notes=list(d["notes"]), front=d["front"],
                  profile_times=d["profile_times"], x=d["x"], depth=d["depth"],
                  velocity=d["velocity"], **{name: d[name] for name in {**CELLS, **STRENGTH}},
                  case=ran,
                  files=files, source="memory")


def _damaged(path, what):
    return ResultFileError(f"{path}: {what}", path)


def _utf8_text(path):
    """A table's or run.json's text; a ResultFileError where it is not UTF-8, as written."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as e:
        raise _damaged(path, f"byte {e.start} is not UTF-8 text") from None


def _columns(path, wanted):
    """The named columns of a tidy table, each as an array of the numbers written. A table that
    is not whole as its writer leaves it (cut short, a line cut or pasted, a cell that is no
    number) is a ResultFileError naming the file and the line."""
    text = _utf8_text(path)
    if not text:
        raise _damaged(path, "empty, without its header")
    if not text.endswith("\n"):
        raise _damaged(path, "cut short: its last line has no end")
    lines = text[:-1].split("\n")
    header = lines[0].split(",")
    missing = [w for w in wanted if w not in header]
    if missing:
        raise _damaged(path, f"line 1: no column {', '.join(missing)}")
    at = [header.index(w) for w in wanted]
    columns = [np.empty(len(lines) - 1) for _ in wanted]
    for n, line in enumerate(lines[1:]):
        cells = line.split(",")
        if len(cells) != len(header):
            raise _damaged(path, f"line {n + 2}: {len(cells)} cells where its header has "
                                 f"{len(header)}")
        for column, k in zip(columns, at):
            try:
                column[n] = float(cells[k])
            except ValueError:
                raise _damaged(path, f"line {n + 2}: {header[k]} {cells[k]!r} is not a "
                                     "number") from None
    return columns


def _counted(path, name, values, due, what):
    """A column that numbers the rows (0, 1, 2, ... or 1..nodes) holds the numbers due."""
    wrong = np.flatnonzero(values != due)
    if len(wrong):
        k = wrong[0]
        raise _damaged(path, f"line {k + 2}: {name} {values[k]:.15g} where {what} "
                             f"{due[k]:.15g} is due")


def _run_info(path):
    """run.json as read_run needs it; a ResultFileError naming the file and what is wrong."""
    # Its writer escapes a name's bytes that are no UTF-8 (\udcNN): the file itself is UTF-8.
    text = _utf8_text(path)
    try:
        info = json.loads(text)
    except ValueError as e:
        raise _damaged(path, f"not JSON: {e}") from None
    if not isinstance(info, dict):
        raise _damaged(path, "not a JSON object")

    def check(where, holder, key, kinds, what):
        value = holder.get(key) if isinstance(holder, dict) else None
        if isinstance(value, bool) and bool not in kinds or not isinstance(value, kinds):
            raise _damaged(path, f"{where}{key}: {what}, not {json.dumps(value)}")
        return value

    number, count, text = (int, float), (int,), (str,)
    check("", info, "inputs", (dict,), "the inputs")
    check("", info, "bed", (dict,), "the bed")
    for key in ("profile_blocks", "front_rows"):
        if check("", info, key, count, "a count") < 1:
            raise _damaged(path, f"{key}: a count above zero, not {info[key]}")
    check("", info, "stop_time_min", number, "a number")
    for key in ("outcome", "status", "message", "scheme", "stop_reason"):
        check("", info, key, text, "a text")
    inputs = info["inputs"]
    for key in ("XTail", "InitLen", "Dmax", "GammaR", "HBExp", "TauY", "RhoMud", "rhoambient",
                "ArtVisc", "DeltaT", "EndTime", "WriteOutPeriod"):
        check("inputs.", inputs, key, number + (type(None),), "a number")
    if check("inputs.", inputs, "Nodes", count, "a whole number") < 2:
        raise _damaged(path, f"inputs.Nodes: a count of nodes, not {inputs['Nodes']}")
    check("inputs.", inputs, "rheology", text, "a text")
    bed = info["bed"]
    check("bed.", bed, "path", text + (type(None),), "a path or null")
    if bed["path"] is None:
        points = check("bed.", bed, "points", (list,), "the bed's points")
        if not all(isinstance(p, list) and len(p) == 2 and
                   all(isinstance(v, number) and not isinstance(v, bool) for v in p)
                   for p in points):
            raise _damaged(path, "bed.points: pairs of location and elevation")
    for name in END + MEASURES:
        if name not in info:
            raise _damaged(path, f"no {name}")
    physics = info.get("physics", {})
    if not isinstance(physics, dict) or not set(physics) <= set(PHYSICS_NAMES):
        raise _damaged(path, "physics: the physics options by name")
    return info


def _check_front(path, info, time, front, row):
    """front.csv against run.json: every row numbered in turn, as many as it says, and the last
    one at the run's end."""
    _counted(path, "row", row, np.arange(len(row)), "row")
    if len(row) != info["front_rows"]:
        raise _damaged(path, f"{len(row)} rows where run.json has {info['front_rows']}")
    if time[-1] != info["stop_time_min"] or front[-1] != info["front_m"]:
        raise _damaged(path, f"its last row, at {time[-1]!r} min, is not the run's end at "
                             f"{info['stop_time_min']!r} min")


def _check_profiles(path, info, time, node, block):
    """profiles.csv against run.json: blocks of every node in turn, as many as it says, the last
    one at the run's end."""
    nodes, blocks = info["inputs"]["Nodes"], info["profile_blocks"]
    if len(node) != blocks * nodes:
        raise _damaged(path, f"{len(node)} rows where run.json has {blocks} blocks of {nodes} "
                             "nodes")
    k = np.arange(len(node))
    _counted(path, "node", node, k % nodes + 1, "node")
    _counted(path, "block", block, k // nodes, "block")
    if time[-1] != info["stop_time_min"]:
        raise _damaged(path, f"its last block, at {time[-1]!r} min, is not the run's end at "
                             f"{info['stop_time_min']!r} min")


def _read_cells(folder, info, blocks, nodes):
    """cells.csv's columns as (blocks, nodes - 1) arrays, by their names on the Result; None
    for each when run.json names no cells.csv (tables of an earlier version), and for the
    strength's when the run did not remould."""
    path = os.path.join(folder, _TIDY_CELLS)
    files = info.get("files")
    named = {**CELLS, **STRENGTH} if info.get("physics", {}).get("remould_strain") else CELLS
    none = {name: None for name in {**CELLS, **STRENGTH}}
    if not isinstance(files, dict) or "cells" not in files:
        return none, None
    if not os.path.isfile(path):
        raise _damaged(path, "run.json names it, but it is not there")
    block, cell, *columns = _columns(path, ["block", "cell"] + list(named.values()))
    cells = max(nodes - 1, 0)
    if len(block) != blocks * cells or (len(block) and (
            not np.array_equal(block, np.repeat(np.arange(blocks), cells))
            or not np.array_equal(cell, np.tile(np.arange(1, cells + 1), blocks)))):
        raise _damaged(path, f"not {blocks} blocks of {cells} cells")
    return ({**none, **{name: c.reshape(blocks, cells) for name, c in zip(named, columns)}},
            path)


def _read_tidy(folder, out_file, front_file):
    run_path = os.path.join(folder, _TIDY_RUN)
    profiles_path = os.path.join(folder, _TIDY_PROFILES)
    front_path_tidy = os.path.join(folder, _TIDY_FRONT)
    info = _run_info(run_path)
    t, node, x, depth, u, block = _columns(profiles_path,
                                           ["time_min", "node", "x_m", "depth_m", "velocity_ms",
                                            "block"])
    _check_profiles(profiles_path, info, t, node, block)
    nodes, blocks = info["inputs"]["Nodes"], info["profile_blocks"]
    shape = (blocks, nodes)
    ft, fx, fu, frow = _columns(front_path_tidy,
                                ["time_min", "front_m", "front_velocity_ms", "row"])
    _check_front(front_path_tidy, info, ft, fx, frow)
    values = {name: info.get(name) for name in END + MEASURES}
    measured = info.get("runout_m") is not None
    for name in MEASURES:
        if measured and values[name] is None and name != "at_rest":
            values[name] = math.nan  # a measure that is not a number is written as null
    _measured(values, measured)
    notes = [info["note"]] if info.get("note") else []
    files = {"profiles": profiles_path, "front": front_path_tidy, "run": run_path}
    cells, cells_path = _read_cells(folder, info, blocks, nodes)
    if cells_path:
        files["cells"] = cells_path
    sheet_names = info.get("files")
    sheet_names = sheet_names if isinstance(sheet_names, dict) else {}
    out_path = os.path.join(folder, str(sheet_names.get("output_sheet", out_file)))
    front_path = os.path.join(folder, str(sheet_names.get("front_sheet", front_file)))
    sane = "\0" not in out_path + front_path  # names from a run.json that may be tampered with
    if sane and os.path.isfile(out_path) and os.path.isfile(front_path):
        sheets = _dorv.read_sheets(out_path=out_path, front_path=front_path)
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
                  profile_times=t.reshape(shape)[:, 0], x=x.reshape(shape),
                  depth=depth.reshape(shape), velocity=u.reshape(shape), **cells, case=case,
                  files=files, source="tidy")


def _read_sheets(folder, out_file, front_file):
    out_path, front_path = os.path.join(folder, out_file), os.path.join(folder, front_file)
    for path in (out_path, front_path):
        if not os.path.isfile(path):
            raise FileNotFoundError(2, f"no result sheet {path}", path)
    s = _dorv.read_sheets(out_path=out_path, front_path=front_path)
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
                  depth=depth, velocity=s["velocity"],
                  **{name: None for name in {**CELLS, **STRENGTH}}, case=case,
                  files={"output_sheet": out_path, "front_sheet": front_path}, source="sheets")


def read_run(folder, *, source="auto", out_file="outfile.csv", front_file="frntfile.csv"):
    """Read a finished run back from its folder into a Result.

    Parameters
    ----------
    folder : path
        The run's output folder.
    source : {"auto", "tidy", "sheets"}, default "auto"
        "tidy" reads profiles.csv, front.csv, cells.csv and run.json (every number as written, the
        measures from run.json); "sheets" the two sheets (numbers as printed; what they do not
        record is None); "auto" the tidy tables where they are, else the sheets.
    out_file, front_file : str
        The sheets' names, where run.json does not give them.

    Returns
    -------
    dorv.Result

    Raises
    ------
    dorv.ResultFileError
        A tidy table is not whole as the run left it, or disagrees with run.json; its
        ``filename`` is the damaged file.
    ValueError
        A sheet cut short or not this program's, or a path with a NUL byte.
    FileNotFoundError
        No tables or sheets to read.
    """
    folder = fs_path(folder, "folder")
    out_file, front_file = fs_path(out_file, "out_file"), fs_path(front_file, "front_file")
    if source not in ("auto", "tidy", "sheets"):
        raise ValueError(f"source must be 'auto', 'tidy' or 'sheets', not {source!r}")
    tidy = all(os.path.isfile(os.path.join(folder, n))
               for n in (_TIDY_PROFILES, _TIDY_FRONT, _TIDY_RUN))
    if source == "tidy" or (source == "auto" and tidy):
        if not tidy:
            raise FileNotFoundError(2, f"no tidy tables in {folder}", folder)
        return _read_tidy(folder, out_file, front_file)
    return _read_sheets(folder, out_file, front_file)
