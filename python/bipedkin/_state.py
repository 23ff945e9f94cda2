"""The state by name, states onto the model's constraints, and foot
placement, over the C library (docs/placement.md)."""

import types

import numpy as np

from . import _core
from ._evaluate import evaluate

# Every element of x by name: "base_x" ... "toe_r" (q, 0 to 21), then
# "dq_base_x" ... "dq_toe_r" (the rates, 22 to 43); index 0-based into x.
coordinates = types.MappingProxyType(
    {_core.coordinate_name(i): i for i in range(_core.STATE_SIZE)})

# The coordinates the ten actuators drive, in the order of u (the actuation
# matrix's columns).
actuators = tuple(list(coordinates)[int(np.flatnonzero(column)[0])]
                  for column in evaluate("actuation_matrix", np.zeros(_core.STATE_SIZE)).T)


def _rows(name, a, width):
    """a as C-contiguous float64 rows of `width`, and whether it was one row."""
    a = np.ascontiguousarray(a, dtype=np.float64)
    one = a.ndim == 1
    if a.shape[-1:] != (width,) or a.ndim > 2:
        raise ValueError(f"{name} must have shape (n, {width}) or ({width},), got {a.shape}")
    return a.reshape(-1, width), one


def project(x, out=None):
    """States x (n, 44) or (44,) onto the model's constraints: the mount and
    shin coordinates and their rates at zero, each ankle at minus its knee
    (q and dq), the knee kept; every other element as it was. out (of x's
    shape, float64, C-contiguous) receives them, x itself included;
    otherwise a new array."""
    states, one = _rows("x", x, _core.STATE_SIZE)
    if out is None:
        out = np.empty_like(states)
    elif not (isinstance(out, np.ndarray) and out.dtype == np.float64 and out.flags.c_contiguous
              and out.size == states.size):
        raise ValueError(f"out must be a C-contiguous float64 array of {states.size} elements")
    _core.project(states, out)
    return out.reshape(_core.STATE_SIZE) if one and out.ndim == 2 else out


def stance_ik(base, toe_sole_l, toe_sole_r, seed=None, *, threads=0):
    """Foot placement: q, ok = stance_ik(base, toe_sole_l, toe_sole_r) gives
    the coordinates q (n, 22) that put each toe sole at its target (n, 3),
    in world coordinates, with the sole flat, for the base pose q(1..6)
    (n, 6); ok (n,) is True where every leg with a target is placed to
    1e-12, False where a target is out of reach (q is then the least-squares
    pose). A target of None leaves that leg at the seed's coordinates (n, 22)
    or at home. One target without the n gives q (22,) and a bool."""
    base, one = _rows("base", base, 6)
    n = base.shape[0]
    targets = []
    for name, target in (("toe_sole_l", toe_sole_l), ("toe_sole_r", toe_sole_r)):
        if target is None:
            targets.append(None)
            continue
        rows, _ = _rows(name, target, 3)
        if rows.shape[0] != n:
            raise ValueError(f"{name} has {rows.shape[0]} targets, base {n}")
        targets.append(rows)
    if seed is not None:
        seed, _ = _rows("seed", seed, _core.COORDINATES)
        if seed.shape[0] != n:
            raise ValueError(f"seed has {seed.shape[0]} states, base {n}")
    q = np.empty((n, _core.COORDINATES))
    ok = np.empty(n, dtype=np.intc)
    _core.stance_ik(base, targets[0], targets[1], seed, q, ok, int(threads))
    ok = ok.astype(bool)
    return (q[0], bool(ok[0])) if one else (q, ok)
