"""Paths as the engine takes them."""

import os


def fs_path(value, name):
    """A path argument as the text the engine opens. A NUL byte is refused, as open() refuses it:
    the engine's file calls would stop the name there and open another file."""
    try:
        path = os.fsdecode(os.fspath(value))
    except TypeError:
        raise TypeError(f"{name}: a path, not {type(value).__name__}") from None
    if "\0" in path:
        raise ValueError(f"{name}: embedded null byte")
    return path
