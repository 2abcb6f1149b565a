"""Bed elevation files: read into points, written from points."""

import numpy as np

from . import _dorv
from ._paths import fs_path


def read_bed(path):
    """Read a bed file's points, checked as a run checks them.

    Parameters
    ----------
    path : path
        The bed elevation file.

    Returns
    -------
    numpy.ndarray
        (n, 2): location and elevation, m.

    Raises
    ------
    dorv.BedError
        A run would refuse the file (its message).
    ValueError
        The path holds a NUL byte.
    """
    path = fs_path(path, "path")
    x, z = _dorv.read_bed(path)
    return np.column_stack([x, z]).reshape(-1, 2)


def write_bed(path, x, z=None):
    """Write a bed file of these points, which dorv-batch and the desktop program read.

    Parameters
    ----------
    path : path
        The file, replaced whole or not at all.
    x : array_like
        Locations (m); or one (n, 2) array of location and elevation, with `z` left out.
    z : array_like, optional
        Elevations (m), one per location.

    Raises
    ------
    dorv.BedError
        A run would refuse the points; nothing is written.
    ValueError
        `x` and `z` of unequal lengths, or a path with a NUL byte.
    dorv.ResultFileError
        The file could not be written (an OSError: the path as `filename`, the failed call's
        `errno`, None for a folder or a FIFO in its place); an earlier file stays as it was.
    """
    if z is None:
        points = np.asarray(x, dtype=float)
        if points.ndim != 2 or points.shape[1] != 2:
            raise ValueError("write_bed(path, x, z), or write_bed(path, points) with an (n, 2) array")
        x, z = points[:, 0], points[:, 1]
    path = fs_path(path, "path")
    x = np.ascontiguousarray(x, dtype=float).ravel()
    z = np.ascontiguousarray(z, dtype=float).ravel()
    if len(x) != len(z):
        raise ValueError(f"write_bed: {len(x)} locations x and {len(z)} elevations z; "
                         "give one elevation for each location")
    _dorv.write_bed(path=path, x=x, z=z)
