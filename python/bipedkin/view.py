"""The motion viewer's page: view(X, path, dt) writes one self-contained HTML
file that plays the states X in 3D in a web browser (docs/viewer.md).

The page is made by the extension (the viewer's code in viewer/, which the
tool's `bipedkin view` calls too), so that both write the same bytes for the
same motion.
"""

import warnings

import numpy as np

from . import _core

# The states a page holds at most; a longer motion keeps every k-th state.
MAX_STATES = 50_000


def _per_state(name, values, n, width):
    """An optional array of `width` numbers per state, as the page takes it."""
    if values is None:
        return None
    a = np.ascontiguousarray(values, dtype=np.float64)
    if a.shape != (n, width) and not (n == 1 and a.shape == (width,)):
        raise ValueError(f"view: {name} must have shape ({n}, {width}), got {a.shape}")
    return a.reshape(n * width)


def view(X, path, dt=0.01, *, times=None, inputs=None, forces_l=None, forces_r=None, title="", max_states=MAX_STATES):
    """Writes to path the motion viewer's page for the states X (shape
    (N, 44), or (44,) for one), dt seconds apart, or at `times` (N seconds,
    finite and increasing). Optional, per state: `inputs` (N, 10), the
    actuator inputs u, shown as the joint torques B u; `forces_l`,
    `forces_r` (N, 6), the force (N) and moment (N m) on each foot at its
    toe sole in world axes, drawn as arrows. A motion of more than
    max_states states keeps every k-th (a warning says so). path is opened
    before anything is computed. Open the page in a web browser;
    path#t=SECONDS opens it paused at that time."""
    X = np.asarray(X, dtype=np.float64)
    if X.ndim == 1:
        X = X[np.newaxis]
    if X.ndim != 2 or X.shape[1] != _core.STATE_SIZE or X.shape[0] == 0:
        raise ValueError(f"view: X must have shape (N, {_core.STATE_SIZE}) with N >= 1, or ({_core.STATE_SIZE},); "
                         f"got {X.shape}")
    if isinstance(dt, (bool, np.bool_)) or not isinstance(dt, (int, float, np.integer, np.floating)):
        raise TypeError(f"view: dt must be a number of seconds, got {type(dt).__name__}")
    n = X.shape[0]
    if times is not None:
        times = np.ascontiguousarray(times, dtype=np.float64).reshape(-1)
        if times.shape != (n,):
            raise ValueError(f"view: times must have {n} elements, got {times.shape[0]}")
    arrays = (_per_state("inputs", inputs, n, 10), _per_state("forces_l", forces_l, n, 6),
              _per_state("forces_r", forces_r, n, 6))
    _, _, note = _core.write_motion_page(str(path), np.ascontiguousarray(X), float(dt), times, *arrays, str(title),
                                         int(max_states))
    if note:
        warnings.warn(note, stacklevel=2)
