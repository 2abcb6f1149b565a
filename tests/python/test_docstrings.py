"""Every public name of the package documented as numpy documents its own: a summary line, and
for what takes arguments a Parameters section naming each of them."""

import inspect
import re

import pytest

import dorv


def sections(doc):
    """{section title: its lines} of a numpy-style docstring; "" holds the text before any."""
    lines = inspect.cleandoc(doc).splitlines()
    found, title = {"": []}, ""
    for k, line in enumerate(lines):
        underline = lines[k + 1] if k + 1 < len(lines) else ""
        if line.strip() and re.fullmatch(r"-+", underline.strip() or "x") and \
                len(underline.strip()) == len(line.strip()):
            title = line.strip()
            found[title] = []
        elif not re.fullmatch(r"-+", line.strip() or "x"):
            found[title].append(line)
    return found


def named(entries):
    """The names an entry list documents: "a, b : float" names a and b."""
    names = set()
    for line in entries:
        if line and not line[0].isspace():
            names.update(n.strip().lstrip("*") for n in line.split(" : ")[0].split(","))
    return names


def parameters(function):
    return [p.name for p in inspect.signature(function).parameters.values()
            if p.name not in ("self", "cls")]


def public(cls):
    """The class's own public methods."""
    return [(name, value.__func__ if isinstance(value, classmethod) else value)
            for name, value in vars(cls).items()
            if not name.startswith("_") and callable(getattr(cls, name))]


def documented(obj):
    return "__doc__" in vars(obj) if inspect.isclass(obj) else bool(obj.__doc__)


NAMES = [n for n in dorv.__all__ if n != "__version__"]


def test_the_package_exports_what_it_documents():
    exported = {n for n in dir(dorv) if not n.startswith("_") and
                (inspect.isfunction(getattr(dorv, n)) or inspect.isclass(getattr(dorv, n)))}
    assert exported <= set(dorv.__all__)


@pytest.mark.parametrize("name", NAMES)
def test_a_public_name_has_a_numpy_style_docstring(name):
    obj = getattr(dorv, name)
    assert documented(obj) and obj.__doc__.strip(), f"{name} has no docstring of its own"
    doc = sections(obj.__doc__)
    assert doc[""][0].rstrip().endswith("."), f"{name}: a one-line summary first"
    if inspect.isfunction(obj) and parameters(obj):
        assert "Parameters" in doc, name
        assert set(parameters(obj)) <= named(doc["Parameters"]), name
    if inspect.isclass(obj):
        for method, function in public(obj):
            where = f"{name}.{method}"
            assert function.__doc__ and function.__doc__.strip(), f"{where} has no docstring"
            if parameters(function):
                doc = sections(function.__doc__)
                assert "Parameters" in doc, where
                assert set(parameters(function)) - {"changes"} <= named(doc["Parameters"]), where


def test_a_case_documents_every_field():
    doc = sections(dorv.Case.__doc__)
    assert "Parameters" in doc
    assert set(dorv.Case.__slots__) <= named(doc["Parameters"])


@pytest.mark.parametrize("error", [dorv.InputError, dorv.BedError, dorv.ResultFileError])
def test_an_error_documents_its_attributes(error):
    doc = sections(error.__doc__)
    assert "Attributes" in doc, error.__name__
    assert "message" in named(doc["Attributes"]), error.__name__


def test_a_result_documents_every_attribute_a_run_gives_it():
    case = dorv.Case.from_param_file("examples/hb/dorvparm.prm").copy(end_time=0.1)
    res = dorv.run(case)
    assert set(vars(res)) <= named(sections(dorv.Result.__doc__)["Attributes"])
