# The engine's extension (src/python/Module.cpp): plain values in and out; the package's Python
# part (dorv.run, dorv.sweep, ...) is what a user calls.

from typing import Any, Callable, Optional, Sequence

import numpy as np
import numpy.typing as npt

__version__: str
FIELDS: list[tuple[str, str, bool]]
DEFAULT_TEXTS: dict[str, str]
RHEOLOGIES: list[str]
DEFAULT_RHEOLOGY: str
PHYSICS: list[tuple[str, str, bool]]
UNSOUND_NOTE_START: str
CUT_SHORT_NOTE_START: str
BEYOND_BED_NOTE_START: str
IMPLICIT_NOTE: str

def number_text(value: float) -> str: ...
def parse_number(text: str) -> Optional[float]: ...
def propose_time_step(*, init_len: str, nodes: str, art_visc: str = "", scheme: str = "classic",
                      for_answer: bool = False) -> tuple[Optional[str], str]: ...
def load_param(path: str) -> dict[str, Any]: ...
def save_param(*, path: str, texts: dict[str, str], rheology: str) -> None: ...
def run(*, texts: dict[str, str], rheology: str,
        bed: Optional[tuple[Sequence[float], Sequence[float]]], scheme: str,
        out_dir: Optional[str], out_file: str, front_file: str, tidy: bool,
        param_file: str, until_rest: bool = ...,
        rest_ceiling: Optional[float] = ...,
        physics: dict[str, str] = ...,
        rest_tolerance: Optional[str] = ...) -> dict[str, Any]: ...
def read_bed(path: str) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
def write_bed(*, path: str, x: Sequence[float], z: Sequence[float]) -> None: ...
def read_sheets(*, out_path: str, front_path: str) -> dict[str, Any]: ...
def sweep(*, texts: dict[str, str], rheology: str, param_file: str,
          vary: Sequence[tuple[str, str]], sample: str, scheme: str, step: str,
          correlate: Sequence[str], check_step: Optional[str], until_rest: Optional[str],
          target_runout: Optional[tuple[float, Optional[float]]],
          target_stop_time: Optional[tuple[float, Optional[float]]],
          target_depth: Optional[tuple[float, Optional[float]]],
          target_tail: Optional[tuple[float, Optional[float]]],
          target_length: Optional[tuple[float, Optional[float]]], target_profile: Optional[str],
          tolerance: Optional[float], search: bool, budget: Optional[int],
          resolution: Optional[float], jobs: Optional[int],
          progress: Optional[Callable[[int, int], None]],
          keep_sheets: Optional[str] = ...,
          physics: dict[str, str] = ...,
          target_velocity: Optional[tuple[float, Optional[float]]] = ...,
          rest_tolerance: Optional[str] = ...,
          calibrate: Optional[str] = ...,
          lanes: Optional[int] = ...) -> dict[str, Any]: ...
def exceedance(*, text: Optional[str], name: str, folder: str, at: str) -> dict[str, Any]: ...
def sensitivity(*, text: Optional[str], name: str, folder: str,
                design_rows: Optional[int]) -> dict[str, Any]: ...
def report(*, dir: str, out_dir: str, title: str, maker: str) -> dict[str, Any]: ...
def cores() -> int: ...
def summary_columns() -> list[tuple[str, str]]: ...
