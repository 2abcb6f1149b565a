"""Builds the extension dorv._dorv with the project's CMake, for the interpreter that runs this.

Only the engine's libraries and the module are built (no windows, tests or benchmarks), in
setuptools' build folder; see pyproject.toml.
"""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


def version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(dorv VERSION ([0-9.]+)", f.read()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.check_call(
            ["cmake", "-S", ROOT, "-B", build, *generator, "-DCMAKE_BUILD_TYPE=Release",
             "-DDORV_UI=OFF", "-DDORV_TESTS=OFF", "-DDORV_BENCH=OFF", "-DDORV_PYTHON=ON",
             "-DDORV_PYTHON_REQUIRED=ON", f"-DDORV_PYTHON_EXECUTABLE={sys.executable}"])
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.check_call(["cmake", "--build", build, "--target", "dorv_python",
                               "--parallel", jobs])
        target = self.get_ext_fullpath(ext.name)
        built = os.path.join(build, "python", "dorv", os.path.basename(target))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built, target)


setup(version=version(),
      ext_modules=[Extension("dorv._dorv", sources=[])],
      cmdclass={"build_ext": CMakeBuild},
      # Not build/, which is the project's own CMake build folder.
      options={"build": {"build_base": "build-pip"}, "egg_info": {"egg_base": "build-pip"}})
