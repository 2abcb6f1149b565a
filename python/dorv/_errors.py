"""The errors of the dorv package."""


class InputError(ValueError):
    """An input failed the input form's check; nothing is written.

    Parameters
    ----------
    message : str
        The form's own message, character for character (``"INPUT MISSING!"``).
    input : str
        The input it is of.
    box : str, optional
        The form's box that shows it.

    Attributes
    ----------
    message : str
        The form's own message.
    input : str
        A field of :class:`dorv.Case`, or ``out_dir``, ``out_file``, ``front_file``,
        ``scheme``.
    box : str or None
        The input form's box that shows it (``"txtTauY"``), where there is one.

    Notes
    -----
    ``str(error)`` is ``"tau_y: Value must be greater than zero!"``.
    """

    def __init__(self, message, input, box=None):
        super().__init__(f"{input}: {message}")
        self.message = message
        self.input = input
        self.box = box

    def __reduce__(self):
        return type(self), (self.message, self.input, self.box)


class BedError(ValueError):
    """The bed was refused: the file cannot be opened, or its points are not a bed.

    Parameters
    ----------
    message : str
        The run's own message.
    path : str, optional
        The bed file.

    Attributes
    ----------
    message : str
        The run's own message.
    path : str or None
        The bed file; None for a bed given as points.
    """

    def __init__(self, message, path=None):
        super().__init__(f"{path}: {message}" if path else message)
        self.message = message
        self.path = path

    def __reduce__(self):
        return type(self), (self.message, self.path)


class ResultFileError(OSError):
    """A result, bed or parameter file could not be written; nothing half-written is left.

    Parameters
    ----------
    message : str
        The run's own message.
    filename : str, optional
        The file it is of.
    errno : int, optional
        The system's error number of the call that failed.

    Attributes
    ----------
    message : str
        The run's own message; also ``str(error)`` and ``strerror``.
    filename : str or None
        The file, as the run or the call names it; None where the failure is of no one file.
    errno : int or None
        The system's error number as the run got it (``errno.ENOSPC``); None where no call
        failed (a name refused, a table read back damaged).
    """

    def __init__(self, message, filename=None, errno=None):
        super().__init__(errno, message)
        self.filename = filename
        self.message = message

    def __reduce__(self):
        return type(self), (self.message, self.filename, self.errno)

    def __str__(self):
        return self.message
