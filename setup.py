"""The build of the package bipedkin behind pyproject.toml: the extension
bipedkin._core is the CMake target bipedkin_python, built by the project's
own CMake build for the interpreter running this (with the motion viewer's
page inside it when the build finds three.js); the package's Python files,
stubs and py.typed are setuptools' to copy (python/bipedkin).

The CMake build lives in setuptools' temporary folder, build-pip/temp.*,
and is reused by the next install from the same tree. With the environment
variable BIPEDKIN_PREBUILT_LIBRARIES set to the lib folder of a CMake build
of the same sources and compiler, the extension links that build's kernel
library and static C library instead of compiling them (the suite's test of
pip install does this, to spare the kernels' minutes of compiling)."""

import os
import re
import shutil
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def version():
    """The project's version, as project() in CMakeLists.txt gives it."""
    return re.search(r"project\(bipedkin\s+VERSION\s+([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)


class CMakeBuild(build_ext):
    """Builds each extension as the CMake target bipedkin_python (only it
    and what it links: no tests, benchmarks or other hosts) and copies it
    where setuptools packs it."""

    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DBIPEDKIN_BUILD_TESTS=OFF", "-DBIPEDKIN_BUILD_BENCH=OFF", "-DBIPEDKIN_OCTAVE=OFF",
                     "-DBIPEDKIN_MATLAB=OFF", "-DBIPEDKIN_PYTHON=ON", "-DBIPEDKIN_PYTHON_REQUIRED=ON",
                     f"-DPython3_EXECUTABLE={sys.executable}"]
        prebuilt = os.environ.get("BIPEDKIN_PREBUILT_LIBRARIES")
        if prebuilt:
            configure.append(f"-DBIPEDKIN_PREBUILT_LIBRARIES={prebuilt}")
        if not (build / "CMakeCache.txt").exists() and shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        try:
            # A pybind11 installed in this environment (pip's) has its CMake
            # files inside; Debian's are where CMake looks anyway.
            import pybind11
            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass
        jobs = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count() or 1
        self.spawn(configure)
        self.spawn(["cmake", "--build", str(build), "--target", "bipedkin_python", "--parallel", str(jobs)])

        built = build / "python" / "bipedkin" / ("_core" + sysconfig.get_config_var("EXT_SUFFIX"))
        if not built.is_file():
            raise RuntimeError(f"the build made no {built.name} for {sys.executable}: "
                               f"found {sorted(p.name for p in built.parent.glob('_core*'))}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=version(),
    ext_modules=[Extension("bipedkin._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Out of the way of CMake's usual build folder, build/.
    options={"build": {"build_base": "build-pip"}},
)
