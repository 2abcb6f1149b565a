"""The errors of the dorv package."""

import errno as _errno
import os as _os


class InputError(ValueError):
    """An input failed the input form's check.

    ``message`` is the form's own message, character for character; ``input`` names the input
    (a field of :class:`dorv.Case`, or ``out_dir``, ``out_file``, ``front_file``, ``scheme``);
    ``box`` is the input form's box that shows it (``txtTauY``), where there is one.
    """

    def __init__(self, message, input, box=None):
        super().__init__(f"{input}: {message}")
        self.message = message
        self.input = input
        self.box = box


class BedError(ValueError):
    """The bed was refused: the file cannot be opened, or its points are not a bed.

    ``message`` is the run's own message; ``path`` the bed file, None for a bed given as points.
    """

    def __init__(self, message, path=None):
        super().__init__(f"{path}: {message}" if path else message)
        self.message = message
        self.path = path


class ResultFileError(OSError):
    """A result file could not be created or written; nothing half-written is left.

    ``str(error)`` is the run's own message; ``filename`` the file it names, ``errno`` the
    system's error number where the message ends with its text.
    """

    def __init__(self, message, filename=None):
        code = next((c for c in sorted(_errno.errorcode)
                     if message.endswith(": " + _os.strerror(c))), None)
        super().__init__(code, message)
        self.filename = filename
        self.message = message

    def __str__(self):
        return self.message


def result_file_error(message, candidates):
    """The error for a result file's message, naming the longest candidate path found in it."""
    names = sorted((c for c in candidates if c and c in message), key=len, reverse=True)
    return ResultFileError(message, names[0] if names else None)
