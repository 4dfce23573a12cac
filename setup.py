"""The extension cab._cab for `pip install .`: built by CMake from this source tree
(the static library and python/module.cpp, target cab_python) in setuptools' build
folder, for the interpreter that runs pip, then put where setuptools expects it. The
package's metadata is in pyproject.toml. Needs cmake, a C++17 compiler and pybind11's
CMake files (Debian: cmake, g++, pybind11-dev, python3-dev)."""
import os
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


class cmake_build(build_ext):
    def build_extension(self, ext):
        build = os.path.join(os.path.abspath(self.build_temp), "cmake")
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DCAB_TESTS=OFF",
                        "-DCAB_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}"], check=True)
        subprocess.run(["cmake", "--build", build, "--target", "cab_python", "--parallel", jobs], check=True)
        built = os.path.join(build, "python", "cab", os.path.basename(self.get_ext_filename(ext.name)))
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built, target)


setup(ext_modules=[Extension("cab._cab", sources=[])], cmdclass={"build_ext": cmake_build})
