"""Kinematic evaluators of the two-legged robot model, over the C library libbipedkin.

A state is x = [q; dq], 44 float64 values. evaluate(name, x) gives one
evaluator's result at one state (x of shape (44,)) or at N states (x of
shape (N, 44)). Results are bit for bit the C library's, with every element
the evaluator does not define set to 0.0.

Shapes: a column result (cols == 1) is (rows,) for one state and (N, rows)
for N; a matrix result is (rows, cols) or (N, rows, cols). A matrix result
is returned as the library writes it, column-major per state, with no copy:
(rows, cols) in Fortran order for one state, and for N states strides
(rows*cols*8, 8, rows*8). np.ascontiguousarray makes a C-ordered copy.

The functions are written in Python (bipedkin._evaluate) over the compiled
extension bipedkin._core, which hands the arrays to the C library;
evaluate's common call (states in a C-contiguous float64 array, plain
options) is taken by the extension alone, with no Python frame. view(X,
path, dt) writes a page that plays the states X in 3D in a web browser
(bipedkin.view, docs/viewer.md). coordinates maps the state's element
names to their indices, project(x) makes states admissible, and
stance_ik(base, toe_sole_l, toe_sole_r) places the feet
(docs/placement.md).

bipedkin.dask evaluates Dask arrays of states, chunk by chunk; it is
imported on first use (`bipedkin.dask` or `import bipedkin.dask`), so that
importing bipedkin never needs Dask.
"""

from ._core import COORDINATES, STATE_SIZE, __version__
from ._evaluate import Inertias, Info, evaluate, fast_path, info, names, needs_inertias
from ._state import actuators, coordinates, project, stance_ik
from .view import view

__all__ = ["COORDINATES", "STATE_SIZE", "Inertias", "Info", "__version__", "actuators", "coordinates", "evaluate",
           "fast_path", "info", "names", "needs_inertias", "project", "stance_ik", "view"]


def __getattr__(name):
    # bipedkin.dask on first use, imported then, since it imports Dask.
    if name == "dask":
        import importlib

        return importlib.import_module(".dask", __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
