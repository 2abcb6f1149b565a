"""DORV, the subaqueous debris flow model, for notebooks and scripts.

    import dorv
    case = dorv.Case.from_param_file("examples/hb/dorvparm.prm")
    res = dorv.run(case)
    res.runout_m, res.front, res.depth

See docs/python.md.
"""

from . import _dorv
from ._bed import read_bed, write_bed
from ._case import Case, propose_time_step
from ._errors import BedError, InputError, ResultFileError
from ._hazard import exceedance, report, sensitivity
from ._result import Result, read_run, run
from ._sweep import Calibration, calibrate, save, sweep

__version__ = _dorv.__version__

__all__ = ["Case", "Result", "run", "sweep", "calibrate", "Calibration", "read_run",
           "propose_time_step", "read_bed", "write_bed", "InputError", "BedError", "ResultFileError",
           "exceedance", "sensitivity", "report", "save", "__version__"]
