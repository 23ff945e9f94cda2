"""pip install of the package bipedkin into a fresh virtual environment, as a
user makes it, and the module's test suite run against what was installed.

    python3 pip_install.py SOURCE_DIR WORK_DIR

The interpreter running this makes the environment (python3 -m venv
--system-site-packages, so that NumPy, setuptools and wheel are the
system's), into which `pip install --no-build-isolation --no-index` installs
a copy of the source tree: the files git tracks or would track (a clean
clone of the working tree, uncommitted edits included, no build folder).
The suite (python/tests) then runs from WORK_DIR with the environment's
interpreter and no PYTHONPATH, so that `import bipedkin` finds the installed
package only; BIPEDKIN_LIBRARY and BIPEDKIN_TOOL, passed on, let it compare
with the C library and the tool. Exits non-zero, with the failing step's
output, on any failure.
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path


def run(what, command, **kwargs):
    print(f"-- {what}: {' '.join(map(str, command))}", flush=True)
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)
    if done.returncode != 0:
        sys.exit(f"{what} failed (exit {done.returncode}):\n{done.stdout}")
    return done.stdout


def copy_tree(source, target):
    """The files of source that git tracks or would track, into target."""
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if listed.returncode != 0:
        sys.exit(f"{source} is not a git working tree: this test copies the files git lists")
    for name in filter(None, listed.stdout.decode().split("\0")):
        path = source / name
        if path.is_file():  # a file deleted but not yet staged is listed too
            (target / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(path, target / name)


def main():
    source, work = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    copy = work / "bipedkin"
    copy_tree(source, copy)

    venv = work / "venv"
    run("python3 -m venv", [sys.executable, "-m", "venv", "--system-site-packages", venv])
    python = venv / "bin" / "python"
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME", "PYTHONSTARTUP")}
    env["PIP_DISABLE_PIP_VERSION_CHECK"] = "1"
    print(run("pip install", [python, "-m", "pip", "install", "--no-build-isolation", "--no-index", copy],
              cwd=work, env=env)[-2000:])

    # Installed into the environment, stubs and py.typed included (and the
    # viewer's page in the extension when the build has three.js), and
    # nothing of it read from the copy or the build.
    where = run("import bipedkin", [python, "-c", """
import os, pathlib, bipedkin, bipedkin._core
package = pathlib.Path(bipedkin.__file__).parent
missing = [f for f in ["py.typed", "_core.pyi", "_evaluate.pyi"] if not (package / f).is_file()]
assert not missing, f"not installed: {missing}"
assert bipedkin._core.HAS_VIEWER == (os.environ.get("BIPEDKIN_VIEWER") == "1"), "the viewer's page"
print(package)
"""], cwd=work, env=env).strip()
    if not Path(where).is_relative_to(venv):
        sys.exit(f"bipedkin was imported from {where}, not from the environment {venv}")

    # Removing the copy shows the installed package needs nothing of it.
    shutil.rmtree(copy)
    print(run("the module's tests", [python, "-m", "pytest", "-q", "-p", "no:cacheprovider", source / "python" / "tests"],
              cwd=work, env=dict(env, PYTHONDONTWRITEBYTECODE="1")))


if __name__ == "__main__":
    main()
