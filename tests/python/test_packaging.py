"""The module's build: the interpreter it is built for, whatever python3 comes first on the PATH,
and `pip install .` in a virtual environment, offline, with the same CMake."""

import os
import re
import shutil
import subprocess
import sys

import pytest

from conftest import SOURCE_DIR

CMAKE_VERSION = re.search(r"project\(dorv VERSION ([0-9.]+)",
                          open(os.path.join(SOURCE_DIR, "CMakeLists.txt")).read()).group(1)
INTERPRETER = os.environ.get("DORV_PYTHON_INTERPRETER", "/usr/bin/python3")
LEAN = ["-DDORV_UI=OFF", "-DDORV_TESTS=OFF", "-DDORV_BENCH=OFF"]


@pytest.fixture
def shim(tmp_path):
    """A python3 without numpy, as a version manager's shim is, in a folder of its own."""
    folder = tmp_path / "shim"
    folder.mkdir()
    fake = folder / "python3"
    fake.write_text(f"#!/bin/sh\nexec {sys.executable} -S \"$@\"\n")
    fake.chmod(0o755)
    return folder


def configure(tmp_path, *args, path=None):
    env = dict(os.environ)
    if path:
        env["PATH"] = f"{path}:{env['PATH']}"
    return subprocess.run(["cmake", "-S", SOURCE_DIR, "-B", str(tmp_path / "build"), *LEAN, *args],
                          capture_output=True, text=True, env=env)


def test_a_python3_without_numpy_first_on_the_path_is_not_the_one_built_for(tmp_path, shim):
    done = configure(tmp_path, path=shim)
    assert done.returncode == 0, done.stderr
    assert f"Python module: built for {INTERPRETER} (Python " in done.stdout
    assert str(shim) not in done.stdout.split("built for")[1].splitlines()[0]


def test_an_interpreter_without_numpy_leaves_the_module_out_and_says_why(tmp_path, shim):
    fake = str(shim / "python3")
    done = configure(tmp_path, f"-DDORV_PYTHON_EXECUTABLE={fake}")
    assert done.returncode == 0, done.stderr
    assert "The Python module (DORV_PYTHON) is not built: no interpreter with numpy" in done.stderr
    assert fake in done.stderr
    required = configure(tmp_path, f"-DDORV_PYTHON_EXECUTABLE={fake}",
                         "-DDORV_PYTHON_REQUIRED=ON")
    assert required.returncode != 0 and "cannot be built" in required.stderr


def test_pip_installs_the_module_offline_into_a_virtual_environment(tmp_path):
    # From a copy of the tree, so that the build leaves the working tree as it was.
    tree = tmp_path / "dorv"
    def build_folders(folder, names):
        if os.path.samefile(folder, SOURCE_DIR):
            return [n for n in names if n in (".git", "run") or n.startswith("build")]
        return [n for n in names if n == "__pycache__"]
    shutil.copytree(SOURCE_DIR, tree, ignore=build_folders)
    venv = tmp_path / "venv"
    subprocess.run([INTERPRETER, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    python = str(venv / "bin" / "python")
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    pip = subprocess.run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index",
                          "--no-cache-dir", "."], cwd=tree, capture_output=True, text=True, env=env)
    assert pip.returncode == 0, pip.stdout[-3000:] + pip.stderr[-3000:]
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    shown = subprocess.run(
        [python, "-c", "import dorv; print(dorv.__version__); print(dorv.__file__); "
                       f"print(dorv.propose_time_step(100, 21))"],
        cwd=elsewhere, capture_output=True, text=True, env=env)
    assert shown.returncode == 0, shown.stderr
    version, where, step = shown.stdout.split()
    assert version == CMAKE_VERSION
    assert where.startswith(str(venv))
    installed = os.path.dirname(where)
    assert os.path.isfile(os.path.join(installed, "py.typed"))
    assert os.path.isfile(os.path.join(installed, "_dorv.pyi"))
    assert float(step) == 0.0004284


def parameters(signature):
    """The names of a signature's parameters, '*' where the keyword-only ones start."""
    inside = signature[signature.index("(") + 1:]
    names, depth, start = [], 0, 0
    for k, c in enumerate(inside):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                inside = inside[:k]
                break
            depth -= 1
        elif c == "," and depth == 0:
            names.append(inside[start:k])
            start = k + 1
    names.append(inside[start:])
    return [n.split(":")[0].split("=")[0].strip() for n in names if n.strip()]


def test_the_extension_s_stubs_name_its_functions_and_arguments_as_it_does():
    import ast
    import dorv._dorv as extension
    with open(os.path.join(SOURCE_DIR, "python", "dorv", "_dorv.pyi"), encoding="utf-8") as f:
        tree = ast.parse(f.read())
    stubs = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            names = [a.arg for a in node.args.args]
            if node.args.kwonlyargs:
                names += ["*"] + [a.arg for a in node.args.kwonlyargs]
            stubs[node.name] = names
    functions = {name for name in dir(extension)
                 if callable(getattr(extension, name)) and not name.startswith("_")}
    assert set(stubs) == functions
    for name, names in stubs.items():
        assert parameters(getattr(extension, name).__doc__.splitlines()[0]) == names, name
        said = getattr(extension, name).__doc__.split("\n", 1)  # its signature, then its words
        assert len(said) == 2 and said[1].strip(), name
    attributes = {node.target.id for node in tree.body if isinstance(node, ast.AnnAssign)}
    assert attributes == {name for name in dir(extension) if not callable(getattr(extension, name))
                          and not name.startswith("__")} | {"__version__"}
