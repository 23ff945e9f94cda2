"""The evaluators over Dask arrays: states chunked along N, on one machine's
threads or on a distributed cluster.

    import dask.array as da
    import bipedkin.dask

    X = da.from_zarr("states.zarr", inline_array=True)       # (N, 44), chunked along N
    p, J = bipedkin.dask.evaluate(["pos_toe_sole_l", "jac_toe_sole_l"], X)
    da.to_zarr(J, "jac.zarr")                                # (N, 3, 22), chunked as X

evaluate builds the graph only: one task per chunk of X and evaluator, each
a call of bipedkin.evaluate on that chunk, so that every chunk's result is
that call's, bit for bit. A task carries the evaluator's name and the
fast and threads arguments and nothing else; a worker imports bipedkin and
keeps nothing between tasks. bipedkin.evaluate releases the interpreter
lock while the C library runs, so the threads of one worker evaluate their
chunks at once.

On a cluster, open a store with inline_array=True (as above): each
chunk's task then opens it itself, and a chunk lost with a worker is read
again; without it the store object is one key held by one worker, which
the Dask of Debian 12 (2022.12) does not recover when that worker dies.

Importing this module imports Dask; `import bipedkin` does not (bipedkin.dask
is imported on first use of the attribute).
"""

import operator

import numpy as np

import dask.array as da
from dask.base import tokenize

from . import _core, _evaluate

__all__ = ["evaluate"]


def _evaluate_chunk(x, *, evaluator, fast, threads):
    """One chunk of states through bipedkin.evaluate (a task's whole work)."""
    return _evaluate.evaluate(evaluator, x, fast=fast, threads=threads)


def _refuse_early(name, x, fast, threads):
    """Raises what bipedkin.evaluate raises for these arguments when they
    are wrong, before anything is computed, by calling it on a NumPy array
    of x's dtype that holds no states: of x's own shape (a view of one
    element) when that shape is wrong or the evaluator takes a number, so
    that it is refused in the same words, else of shape (0, 44). An axis of
    unknown length is taken as 0."""
    shape = tuple(0 if np.isnan(n) else int(n) for n in x.shape)
    form = None
    if isinstance(name, str):
        try:
            form = _evaluate.info(name).input
        except ValueError:
            pass  # an unknown name: refused below, as bipedkin.evaluate words it
    states = shape[-1:] == (_core.STATE_SIZE,) and len(shape) in (1, 2)
    probe_shape = (0, _core.STATE_SIZE) if states and form != "scalar" else shape
    _evaluate.evaluate(name, np.broadcast_to(np.zeros((), dtype=x.dtype), probe_shape), fast=fast, threads=threads)
    if not states:
        # A 0-d x, which bipedkin.evaluate takes for an evaluator of a number.
        raise ValueError(f"{name}: takes one number, never read, and no states; bipedkin.evaluate({name!r}, 0) "
                         "gives its result")


def _one(name, x, fast, threads):
    info = _evaluate.info(name)
    result_shape = (info.rows,) if info.cols == 1 else (info.rows, info.cols)
    if x.ndim == 1:
        chunks = tuple((n,) for n in result_shape)
        new_axis = [1] if len(result_shape) == 2 else None
    else:
        chunks = (x.chunks[0],) + tuple((n,) for n in result_shape)
        new_axis = [2] if len(result_shape) == 2 else None
    # Keys named after the evaluator, as a dashboard shows them.
    key = f"bipedkin-{name}-{tokenize(x, name, fast, threads)}"
    return da.map_blocks(_evaluate_chunk, x, evaluator=name, fast=fast, threads=threads, dtype=np.float64,
                         chunks=chunks, new_axis=new_axis, meta=np.empty((0,) * len(chunks), dtype=np.float64),
                         name=key)


def evaluate(names, x, *, fast=False, threads=1):
    """evaluate(names, x, *, fast=False, threads=1) -> dask.array.Array or tuple of them

    The results of bipedkin.evaluate(name, chunk, fast=fast, threads=threads)
    for each chunk of the Dask array x, as Dask arrays, computed when they
    are: x is one state, shape (44,), or N states, shape (N, 44), chunked
    along N (a chunked axis of 44 is made one chunk first, with rechunk). A
    result has the shape bipedkin.evaluate gives, (N, rows) or
    (N, rows, cols) for N states, float64, in the chunks of x along N.

    names is one evaluator's name, for one array, or a list or tuple of
    names, for a tuple of arrays in their order. threads is the C library's
    thread count for one chunk: 1, since Dask runs chunks side by side.

    Raises, before anything is computed, what bipedkin.evaluate raises for
    an unknown name, a name that is not a str, a wrong shape or dtype of x,
    an evaluator that takes a scalar, and fast or threads of the wrong kind
    or value; TypeError when x is not a Dask array.
    """
    if not isinstance(x, da.Array):
        raise TypeError(f"x must be a Dask array (dask.array.from_zarr, from_array, ...), got {type(x).__name__}; "
                        "bipedkin.evaluate takes NumPy arrays")
    several = isinstance(names, (list, tuple))
    for name in names if several else [names]:
        _refuse_early(name, x, fast, threads)
    fast, threads = bool(fast), operator.index(threads)
    if x.numblocks[-1] != 1:
        x = x.rechunk({x.ndim - 1: -1})
    if not several:
        return _one(names, x, fast, threads)
    return tuple(_one(name, x, fast, threads) for name in names)
