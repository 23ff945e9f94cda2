"""The motion viewer's page: view(X, path, dt) writes one self-contained HTML
file that plays the states X in 3D in a web browser (docs/viewer.md).

The page is the build's template (viewer/motion.html.in with three.js
inlined), shipped next to the extension as motion.html; this module fills it
as the tool's `bipedkin view` does, with the same bytes for the same states.
"""

import base64
import os

import numpy as np

from ._core import COORDINATES, STATE_SIZE, evaluate, names

TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "motion.html")
SIDES = ("l", "r")


def _sites():
    """The sites of a leg in the order its chain joins them (the library's
    order of the pos_ evaluators), and the frames: the sites that have a
    rotation evaluator (all but the toe, whose frame rot_toe_sole gives at
    the sole point)."""
    all_names = names()
    sites = [n[len("pos_"):-len("_l")] for n in all_names if n.startswith("pos_") and n.endswith("_l")]
    frames = [s for s in sites if f"rot_{s}_l" in all_names]
    return sites, frames


def _quaternions(r):
    """The unit quaternions (x, y, z, w) of rotation matrices r (N, 3, 3),
    from the largest diagonal term, in the tool's operations and order, so
    that both give the same bits."""
    r00, r01, r02 = r[:, 0, 0], r[:, 0, 1], r[:, 0, 2]
    r10, r11, r12 = r[:, 1, 0], r[:, 1, 1], r[:, 1, 2]
    r20, r21, r22 = r[:, 2, 0], r[:, 2, 1], r[:, 2, 2]
    t = r00 + r11 + r22
    with np.errstate(invalid="ignore", divide="ignore"):
        s0 = np.sqrt(t + 1.0) * 2.0
        s1 = np.sqrt(1.0 + r00 - r11 - r22) * 2.0
        s2 = np.sqrt(1.0 + r11 - r00 - r22) * 2.0
        s3 = np.sqrt(1.0 + r22 - r00 - r11) * 2.0
        cases = [
            [(r21 - r12) / s0, (r02 - r20) / s0, (r10 - r01) / s0, 0.25 * s0],
            [0.25 * s1, (r01 + r10) / s1, (r02 + r20) / s1, (r21 - r12) / s1],
            [(r01 + r10) / s2, 0.25 * s2, (r12 + r21) / s2, (r02 - r20) / s2],
            [(r02 + r20) / s3, (r12 + r21) / s3, 0.25 * s3, (r10 - r01) / s3],
        ]
    first = t > 0.0
    second = ~first & (r00 > r11) & (r00 > r22)
    third = ~first & ~second & (r11 > r22)
    which = np.select([first, second, third], [0, 1, 2], 3)
    q = np.stack([np.stack(c, axis=1) for c in cases])  # (4 cases, N, 4)
    return q[which, np.arange(len(r))]


def motion_data(X, dt=0.01):
    """What the page holds of the motion: its description (JSON text) and
    its numbers (float32, state after state: q, then per side every site's
    position and every frame's quaternion; a state with a site value that
    is not finite has all its site values NaN)."""
    X, dt = _checked(X, dt)
    n = len(X)
    sites, frames = _sites()
    columns = [X[:, :COORDINATES]]
    finite = np.ones(n, dtype=bool)
    for side in SIDES:
        for site in sites:
            p = evaluate(f"pos_{site}_{side}", X)
            finite &= np.isfinite(p).all(axis=1)
            columns.append(p)
        for frame in frames:
            r = evaluate(f"rot_{frame}_{side}", X)
            finite &= np.isfinite(r).all(axis=(1, 2))
            columns.append(_quaternions(r))
    packed = np.concatenate(columns, axis=1).astype("<f4")
    packed[~finite, COORDINATES:] = np.float32("nan")
    meta = (
        '{"format":"bipedkin-motion-1","dt":%.17g,"states":%d,"coordinates":%d,"sides":["l","r"],'
        '"sites":[%s],"frames":[%s]}'
        % (dt, n, COORDINATES, ",".join(f'"{s}"' for s in sites), ",".join(f'"{f}"' for f in frames))
    )
    return meta, packed


def _checked(X, dt):
    X = np.asarray(X, dtype=np.float64)
    if X.ndim == 1:
        X = X[np.newaxis]
    if X.ndim != 2 or X.shape[1] != STATE_SIZE or X.shape[0] == 0:
        raise ValueError(f"view: X must have shape (N, {STATE_SIZE}) with N >= 1, or ({STATE_SIZE},); got {X.shape}")
    if isinstance(dt, (bool, np.bool_)) or not isinstance(dt, (int, float, np.integer, np.floating)):
        raise TypeError(f"view: dt must be a number of seconds, got {type(dt).__name__}")
    dt = float(dt)
    if not np.isfinite(dt) or dt <= 0.0:
        raise ValueError(f"view: dt must be a positive finite number of seconds, got {dt!r}")
    return np.ascontiguousarray(X), dt


def view(X, path, dt=0.01):
    """Writes to path the motion viewer's page for the states X (shape
    (N, 44), or (44,) for one), dt seconds apart. Open it in a web browser;
    path#t=SECONDS opens it paused at that time."""
    X, dt = _checked(X, dt)
    if not os.path.isfile(TEMPLATE):
        raise RuntimeError(
            "this build of bipedkin has no motion viewer: its page needs three.js, which the build did not find "
            "(install the Debian package libjs-three and build again)"
        )
    meta, packed = motion_data(X, dt)
    with open(TEMPLATE, "rb") as f:
        page = f.read()
    page = page.replace(b"@BIPEDKIN_VIEW_META@", meta.encode(), 1)
    page = page.replace(b"@BIPEDKIN_VIEW_DATA@", base64.b64encode(packed.tobytes()), 1)
    with open(path, "wb") as f:
        f.write(page)
