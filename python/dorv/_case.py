"""A case: the sixteen inputs of one run, as numbers, and its scheme."""

import operator
import os

import numpy as np

from . import _dorv
from ._errors import InputError

# (field, input box, numeric) in the order a case is shown.
_FIELDS = [tuple(f) for f in _dorv.FIELDS]
FIELD_NAMES = tuple(name for name, _, _ in _FIELDS) + ("rheology",)
BOX_OF = {name: box for name, box, _ in _FIELDS}
_NUMERIC = {name for name, _, numeric in _FIELDS if numeric}
RHEOLOGIES = tuple(_dorv.RHEOLOGIES)
SCHEMES = ("classic", "implicit")
# The implicit scheme's physics options (docs/model.md), not in the parameter file: (field,
# default, numeric). Their names are dorv-batch's --set names.
_PHYSICS = [tuple(p) for p in _dorv.PHYSICS]
PHYSICS_NAMES = tuple(name for name, _, _ in _PHYSICS)
PHYSICS_WORDS = frozenset(name for name, _, numeric in _PHYSICS if not numeric)


def _physics_defaults():
    return {name: (float(text) if numeric else text) for name, text, numeric in _PHYSICS}
STEPS = ("auto", "proposal")


def _number(name, text):
    """A parameter file's text as a field's value: a number where it reads as one."""
    if text == "":
        return None
    value = _dorv.parse_number(text)
    if value is None:
        return text  # kept, so that a run refuses it as the form does
    if name == "nodes" and value.is_integer() and "." not in text:
        return int(value)
    return value


def _defaults():
    values = {name: None for name in FIELD_NAMES}
    for name, text in _dorv.DEFAULT_TEXTS.items():
        values[name] = _number(name, text)
    values["rheology"] = _dorv.DEFAULT_RHEOLOGY
    return values


def number_text(name, value):
    """The text the input form would be given for a field's value."""
    if value is None:
        return ""
    if isinstance(value, str):
        return value
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name}: a number or None, not {value!r}")
    try:
        return str(operator.index(value))
    except TypeError:
        pass
    try:
        number = float(value)
    except (TypeError, ValueError):
        raise TypeError(f"{name}: a number or None, not {type(value).__name__}") from None
    if name == "nodes" and number.is_integer():
        return str(int(number))
    return _dorv.number_text(number)


def _path_text(name, value):
    if value is None:
        return ""
    try:
        return os.fsdecode(os.fspath(value))
    except TypeError:
        raise TypeError(f"{name}: a path or None, not {type(value).__name__}") from None


def bed_points(bed):
    """A bed given as points: (locations, elevations) from an (n, 2) array; None for a path."""
    if bed is None or isinstance(bed, (str, bytes, os.PathLike)):
        return None
    try:
        points = np.asarray(bed, dtype=float)
    except (TypeError, ValueError):
        raise TypeError("bed: a path, or an (n, 2) array of location and elevation") from None
    if points.ndim != 2 or points.shape[1] != 2:
        raise ValueError(f"bed: an (n, 2) array of location and elevation, not shape {points.shape}")
    return (points[:, 0].tolist(), points[:, 1].tolist())


class Case:
    """The inputs of one run: the sixteen of the parameter file, the scheme, and the implicit
    scheme's physics options.

    Numbers are in the input form's units: metres, 1/s, Pa, kg/m^3, seconds (delta_t) and
    minutes (end_time, write_out_period). ``bed`` is a bed file's path or an (n, 2) array of
    location and elevation; ``rheology`` is ``"hb"`` or ``"bilinear"``; ``delta_t=None`` takes
    the proposed time step; ``scheme`` is ``"classic"``, ``"implicit"`` or None (the caller's
    default). A field left None is an empty box: the run refuses it as the form does.
    The physics options, off by default and for the implicit scheme only: ``basal``
    (``"rheology"``, ``"coulomb"``, ``"voellmy"``), ``friction_deg`` (degrees),
    ``pore_pressure_ratio``, ``voellmy_xi`` (m/s^2) and ``slope`` (``"small"``, ``"exact"``);
    the run refuses a value out of range with InputError naming the field. The parameter file
    holds none of them.
    """

    __slots__ = FIELD_NAMES + ("scheme", "param_file") + PHYSICS_NAMES

    def __init__(self, **fields):
        for name, value in _defaults().items():
            object.__setattr__(self, name, value)
        for name, value in _physics_defaults().items():
            object.__setattr__(self, name, value)
        self.scheme = None
        self.param_file = None
        for name, value in fields.items():
            if name not in self.__slots__:
                raise TypeError(f"Case has no field {name!r}; its fields: {', '.join(self.__slots__)}")
            setattr(self, name, value)

    @classmethod
    def from_param_file(cls, path):
        """The case a parameter file holds, read as dorv-batch reads it.

        A relative bed path is looked for from the working folder, then beside the file.
        """
        path = os.fsdecode(os.fspath(path))
        loaded = _dorv.load_param(path)
        if not loaded["found"]:
            raise FileNotFoundError(2, f"no such parameter file: {path}", path)
        if loaded["items_read"] < 16:
            raise ValueError(f"{path}: {loaded['problem']}")
        case = cls()
        for name, text in loaded["texts"].items():
            if name in _NUMERIC:
                setattr(case, name, _number(name, text))
            else:
                setattr(case, name, text if text != "" else None)
        case.rheology = loaded["rheology"]
        case.param_file = path
        return case

    def to_param_file(self, path):
        """Writes the case as a parameter file that dorv-batch and the desktop program read."""
        if bed_points(self.bed) is not None:
            raise ValueError("a bed given as points has no path for the parameter file: "
                             "write it with dorv.write_bed and give its path")
        texts, _, _ = self.texts(propose=False)
        fault = _dorv.save_param(os.fsdecode(os.fspath(path)), texts, self.rheology_key())
        if fault:
            raise OSError(fault)

    def copy(self, **changes):
        """A copy with some fields changed."""
        other = Case(**{name: getattr(self, name) for name in self.__slots__})
        for name, value in changes.items():
            if name not in self.__slots__:
                raise TypeError(f"Case has no field {name!r}")
            setattr(other, name, value)
        return other

    def physics_texts(self):
        """The physics options as the texts dorv-batch --set takes."""
        texts = {}
        for name, _, numeric in _PHYSICS:
            value = getattr(self, name)
            texts[name] = number_text(name, value) if numeric else str(value)
        return texts

    def rheology_key(self):
        key = str(self.rheology).lower()
        if key not in RHEOLOGIES:
            raise InputError(f"unknown rheology {self.rheology!r} (one of {', '.join(RHEOLOGIES)})",
                             "rheology")
        return key

    def texts(self, propose=True, step=None, scheme="classic"):
        """The input form's texts of the case, the bed's points, and why no step was proposed.

        With `propose`, delta_t None takes the proposed time step. `step` stands for delta_t:
        "proposal", "auto" (the longest step `scheme` answers to, as dorv-batch --step auto) or
        a number.
        """
        texts = {}
        for name, _, numeric in _FIELDS:
            value = getattr(self, name)
            if name == "bed" and bed_points(value) is not None:
                texts[name] = ""
            elif numeric:
                texts[name] = number_text(name, value)
            else:
                texts[name] = _path_text(name, value)
        why_not = ""
        if isinstance(step, str):
            if step not in STEPS:
                raise ValueError(f"step: 'auto', 'proposal' or a number of seconds, not {step!r}")
            proposal, why_not = _dorv.propose_time_step(texts["init_len"], texts["nodes"],
                                                        texts["art_visc"], scheme, step == "auto")
            texts["delta_t"] = proposal or ""
        elif step is not None:
            texts["delta_t"] = number_text("delta_t", step)
        elif propose and self.delta_t is None:
            proposal, why_not = _dorv.propose_time_step(texts["init_len"], texts["nodes"])
            texts["delta_t"] = proposal or ""
        return texts, bed_points(self.bed), why_not

    def __repr__(self):
        def shown(name):
            value = getattr(self, name)
            if name == "bed" and bed_points(value) is not None:
                return f"<{len(np.asarray(value))} points>"
            return repr(value)
        fields = ", ".join(f"{name}={shown(name)}" for name in self.__slots__
                           if name != "param_file" or self.param_file is not None)
        return f"Case({fields})"

    def __eq__(self, other):
        if not isinstance(other, Case):
            return NotImplemented
        for name in FIELD_NAMES + ("scheme",) + PHYSICS_NAMES:
            a, b = getattr(self, name), getattr(other, name)
            if name == "bed" and (bed_points(a) is not None or bed_points(b) is not None):
                if bed_points(a) != bed_points(b):
                    return False
            elif a != b:
                return False
        return True

    __hash__ = None


def propose_time_step(init_len, nodes):
    """The time step (s) that "Calculate Time Step (S)" proposes for a deposit length and node
    count; ValueError, with the form's reason, when it proposes none."""
    text, why_not = _dorv.propose_time_step(number_text("init_len", init_len),
                                            number_text("nodes", nodes))
    if text is None:
        raise ValueError(why_not)
    return _dorv.parse_number(text)
