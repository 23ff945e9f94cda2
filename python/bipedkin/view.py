"""The motion viewer's page: view(X, path, dt) writes one self-contained HTML
file that plays the states X in 3D in a web browser (docs/viewer.md).

The page is made by the extension (the viewer's code in viewer/, which the
tool's `bipedkin view` calls too), so that both write the same bytes for the
same states.
"""

import numpy as np

from . import _core


def view(X, path, dt=0.01):
    """Writes to path the motion viewer's page for the states X (shape
    (N, 44), or (44,) for one), dt seconds apart. Open it in a web browser;
    path#t=SECONDS opens it paused at that time."""
    X = np.asarray(X, dtype=np.float64)
    if X.ndim == 1:
        X = X[np.newaxis]
    if X.ndim != 2 or X.shape[1] != _core.STATE_SIZE or X.shape[0] == 0:
        raise ValueError(f"view: X must have shape (N, {_core.STATE_SIZE}) with N >= 1, or ({_core.STATE_SIZE},); "
                         f"got {X.shape}")
    if isinstance(dt, (bool, np.bool_)) or not isinstance(dt, (int, float, np.integer, np.floating)):
        raise TypeError(f"view: dt must be a number of seconds, got {type(dt).__name__}")
    page = _core.motion_page(np.ascontiguousarray(X), float(dt))
    with open(path, "wb") as f:
        f.write(page)
