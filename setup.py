"""The build of the package bipedkin behind pyproject.toml: the extension
bipedkin._core is the CMake target bipedkin_python, built by the project's
own CMake build for the interpreter running this (with the motion viewer's
page inside it when the build finds three.js); the package's Python files,
stubs and py.typed are setuptools' to copy (python/bipedkin).

The CMake build lives in setuptools' temporary folder, build-pip/temp.*,
and is reused by the next install from the same tree. It compiles the
extension alone and links the kernel library and the static C library of
a CMake build of the same sources, whose compiling takes most of a build's
minutes:

- BIPEDKIN_PREBUILT_LIBRARIES=DIR in the environment: those of the build
  whose lib folder is DIR, as they are (the suite's test of pip install
  gives its own build's);
- else, when the tree has the CMake build build/ (the quick start's, or
  `cmake --preset default`'s): those of build/, brought up to date first
  (`cmake --build build --target bipedkin_kernels bipedkin_static`, which
  does nothing when they are);
- else, or with BIPEDKIN_PREBUILT_LIBRARIES=none: none, and the build
  compiles its own, which takes many minutes.

What it does is said on stderr; `pip install -v` shows it, with CMake's
progress."""

import os
import re
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def version():
    """The project's version, as project() in CMakeLists.txt gives it."""
    return re.search(r"project\(bipedkin\s+VERSION\s+([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)


def prebuilt_libraries():
    """The lib folder of the build whose kernel library and static C library
    the extension links, or None to compile them (see above)."""
    given = os.environ.get("BIPEDKIN_PREBUILT_LIBRARIES")
    if given is not None:
        return None if given in ("", "none") else given
    tree_build = ROOT / "build"
    if not (tree_build / "CMakeCache.txt").is_file():
        print("bipedkin: no CMake build in build/: compiling the kernel library too, which takes many minutes",
              file=sys.stderr)
        return None
    print(f"bipedkin: linking the kernel library of {tree_build}, brought up to date", file=sys.stderr)
    subprocess.run(["cmake", "--build", str(tree_build), "--target", "bipedkin_kernels", "bipedkin_static"],
                   check=True, stdout=sys.stderr)
    return str(tree_build / "lib")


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
        prebuilt = prebuilt_libraries()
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
