"""A case: the sixteen inputs of one run, as numbers, and its scheme."""

import operator
import os

import numpy as np

from . import _dorv
from ._errors import InputError
from ._paths import fs_path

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
        return fs_path(value, name)
    except TypeError:
        raise TypeError(f"{name}: a path or None, not {type(value).__name__}") from None


def scheme_text(value, name="scheme"):
    """A scheme's name as given (None for the default); a name is text."""
    if value is not None and not isinstance(value, str):
        raise TypeError(f"{name}: 'classic', 'implicit' or None, not {value!r}")
    return value


def param_file_text(case):
    """The parameter file a case was read from, as the engine takes it; empty for none."""
    return _path_text("param_file", case.param_file)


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
    """The inputs of one run: the parameter file's sixteen, the scheme, the physics options.

    Every field is given by name; one left out takes the input form's own starting value where
    it has one (``xtail=0``, ``hb_exp=1``, ``art_visc=0.005``, ``nodes=21``, Herschel-Bulkley),
    else None. A field that is None is an empty box: the run refuses it as the form does
    ("INPUT MISSING!"). Each field is also an attribute of the same name.

    Parameters
    ----------
    xtail : float
        Tail position, m.
    init_len : float
        Initial length of the deposit, m.
    dmax : float
        Initial maximum depth, m.
    bed : path or array_like
        The bed: a bed elevation file's path, or an (n, 2) array of location and elevation, m.
    gamma_r : float
        Gamma_r, 1/s.
    hb_exp : float
        The Herschel-Bulkley exponent n, or the bilinear ratio of strain rates.
    tau_y : float
        Yield strength, Pa.
    rho_mud : float
        Mud density, kg/m^3.
    rho_ambient : float
        Ambient density, kg/m^3.
    art_visc : float
        Artificial viscosity.
    nodes : int
        Number of nodes.
    delta_t : float or None
        Time step, s; None takes the step "Calculate Time Step (S)" proposes.
    end_time : float
        End time, min.
    out_path : path
        The parameter file's output folder (``dorv.run`` writes into its ``out_dir``).
    write_out_period : float
        Output interval of the profile blocks, min.
    rheology : {"hb", "bilinear"}
        Herschel-Bulkley or bilinear.
    scheme : {"classic", "implicit"} or None
        The scheme; None leaves it to whoever runs the case.
    param_file : path or None
        The parameter file the case was read from: no sheet is written over it.
    basal : {"rheology", "coulomb", "voellmy"}, default "rheology"
        The bed's resistance: the rheology's own, or a Coulomb or Voellmy basal law in its
        place (implicit scheme only; docs/model.md). The parameter file holds none of the
        physics options.
    friction_deg : float, default 0
        The basal friction angle of a Coulomb or Voellmy base, degrees (above 0, below 90).
    pore_pressure_ratio : float, default 0
        The pore-pressure ratio lambda of a basal law, from 0 up to but not including 1.
    voellmy_xi : float, default 0
        The Voellmy turbulence coefficient xi, m/s^2.
    slope : {"small", "exact"}, default "small"
        The bed gradient in place of sin(theta) with cos(theta) = 1, or the sine and cosine
        of the local bed.
    drag_surface : float, default 0
        The skin-friction coefficient C_f of the ambient fluid on the upper surface, at least 0:
        a stress rho_a C_f U_s |U_s| / 2 on the plug's speed U_s.
    drag_front : float, default 0
        The pressure-drag coefficient C_D of the ambient fluid on the front, at least 0: a force
        rho_a C_D U_f^2 h_f / 2 per unit width on the front of thickness h_f.
    added_mass : float, default 0
        The added-mass coefficient C_m, at least 0: the front's inertia grows by C_m rho_a h_f^2.
    tau_y_remoulded : float, default 0
        The remoulded yield strength tau_y,r, Pa, from 0 up to the intact ``tau_y``: what the
        yield strength of each cell falls to as the cell is sheared (with ``remould_strain``).
    remould_strain : float, default 0
        The strain scale Gamma_r of remoulding, above 0 to remould: a cell's yield strength is
        tau_y,r + (tau_y - tau_y,r) exp(-Gamma / Gamma_r) at its accumulated shear strain Gamma.

    Raises
    ------
    TypeError
        A field the case does not have.

    See Also
    --------
    Case.from_param_file : the case a parameter file holds.
    dorv.run : run it.

    Examples
    --------
    >>> case = dorv.Case.from_param_file("examples/hb/dorvparm.prm")
    >>> case.copy(tau_y=120.0, scheme="implicit")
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

        Parameters
        ----------
        path : path
            The parameter file. A relative bed path in it is looked for from the working
            folder, then beside the file.

        Returns
        -------
        dorv.Case
            A text that is not a number is kept as text, for the run to refuse as the form
            would; ``param_file`` is `path`.

        Raises
        ------
        FileNotFoundError
            No such parameter file.
        ValueError
            A file of fewer than its sixteen items, or a path with a NUL byte.
        """
        path = fs_path(path, "path")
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
        """Write the case as a parameter file that dorv-batch and the desktop program read.

        Parameters
        ----------
        path : path
            The file, replaced whole or not at all.

        Raises
        ------
        ValueError
            A bed given as points (write it with dorv.write_bed and give its path), or a path
            with a NUL byte.
        dorv.ResultFileError
            The file could not be written (an OSError: the path as `filename`, the failed
            call's `errno`, None for a folder in its place or a text the file cannot keep); an
            earlier file stays as it was.
        """
        if bed_points(self.bed) is not None:
            raise ValueError("a bed given as points has no path for the parameter file: "
                             "write it with dorv.write_bed and give its path")
        path = fs_path(path, "path")
        texts, _, _ = self.texts(propose=False)
        _dorv.save_param(path=path, texts=texts, rheology=self.rheology_key())

    def copy(self, **changes):
        """A copy of the case with some fields changed.

        Parameters
        ----------
        **changes
            Fields and their new values, as :class:`dorv.Case` takes them.

        Returns
        -------
        dorv.Case

        Raises
        ------
        TypeError
            A field the case does not have.
        """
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
        """The case's rheology as the engine names it (``"hb"`` or ``"bilinear"``).

        Returns
        -------
        str

        Raises
        ------
        dorv.InputError
            A rheology the engine does not have.
        """
        key = str(self.rheology).lower()
        if key not in RHEOLOGIES:
            raise InputError(f"unknown rheology {self.rheology!r} (one of {', '.join(RHEOLOGIES)})",
                             "rheology")
        return key

    def texts(self, propose=True, step=None, scheme="classic"):
        """The input form's texts of the case, the bed's points, and why no step was proposed.

        Parameters
        ----------
        propose : bool, default True
            ``delta_t`` None takes the proposed time step.
        step : {"proposal", "auto"} or float, optional
            Stands for ``delta_t``: the proposal, the longest step `scheme` answers to (as
            ``dorv-batch --step auto``), or seconds.
        scheme : {"classic", "implicit"}, default "classic"
            The scheme "auto" is for.

        Returns
        -------
        texts : dict
            Each field's text, as the input form would be given it.
        points : tuple or None
            (locations, elevations) of a bed given as points; None for a bed file.
        why_not : str
            Why no step was proposed; empty when one was, or none was asked for.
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
            proposal, why_not = _dorv.propose_time_step(
                init_len=texts["init_len"], nodes=texts["nodes"], art_visc=texts["art_visc"],
                scheme=scheme, for_answer=step == "auto")
            texts["delta_t"] = proposal or ""
        elif step is not None:
            texts["delta_t"] = number_text("delta_t", step)
        elif propose and self.delta_t is None:
            proposal, why_not = _dorv.propose_time_step(init_len=texts["init_len"],
                                                        nodes=texts["nodes"])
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
    """The time step "Calculate Time Step (S)" proposes, in seconds.

    Parameters
    ----------
    init_len : float
        The deposit's initial length, m.
    nodes : int
        The number of nodes.

    Returns
    -------
    float

    Raises
    ------
    ValueError
        The form proposes none, with its reason.
    """
    text, why_not = _dorv.propose_time_step(init_len=number_text("init_len", init_len),
                                            nodes=number_text("nodes", nodes))
    if text is None:
        raise ValueError(why_not)
    return _dorv.parse_number(text)
