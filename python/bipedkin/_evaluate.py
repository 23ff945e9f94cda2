"""The functions of bipedkin over the list of evaluators: names, info,
fast_path and evaluate, written here with their signatures, their checks
and the words of every refusal. The extension (bipedkin._core) hands the
arrays to the C library and raises its refusals; bipedkin.evaluate is its
shortcut for the common call (names it has, states in a C-contiguous
float64 array, plain options), which hands every other call to the
evaluate written here."""

import collections
import inspect
import os
import json
import operator

import numpy as np

from . import _core

Info = collections.namedtuple("Info", ("rows", "cols", "input"), module="bipedkin")
Info.__doc__ = ("An evaluator's result shape (rows, cols) and input form: 'state' (x = [q; dq], 44 values), "
                "'motion' ([q; dq; ddq], 66), 'decision' ([q; dq; ddq; u], 76), 'actuated' ([q; dq; u], 54) or "
                "'scalar' (one number, never read). The rows that take more than a state are the dynamics, which "
                "need inertias= as do mass_matrix and the other dynamics rows of 44.")

# A row of the list: its position, name, shape, whether it takes a number,
# the values of its input and whether it needs inertial parameters.
_Row = collections.namedtuple("_Row", ("position", "name", "rows", "cols", "scalar", "input", "dynamics"))
_ROWS = [_Row(i, *row) for i, row in enumerate(_core.LIST)]

# What an input of that many values holds.
_INPUT_FORMS = {44: "state", 66: "motion", 76: "decision", 54: "actuated"}
_INPUT_TEXT = {44: "state", 66: "input [q; dq; ddq]", 76: "input [q; dq; ddq; u]", 54: "input [q; dq; u]"}


class Inertias:
    """The robot's inertial parameters, which the dynamics rows (mass_matrix,
    bias_forces, inverse_dynamics, ...) read: every body's mass, centre of
    mass and rotational inertia, the leg joints' armatures and gravity
    (docs/dynamics.md has the JSON form). Made with Inertias.load(path) or
    Inertias.from_dict(d); immutable, shareable between threads. A refusal
    (ValueError) names the file (or "<text>"), the body and the field."""

    __slots__ = ("_core",)

    def __init__(self, made):
        if not isinstance(made, _core.Inertias):
            raise TypeError("Inertias are made with Inertias.load(path) or Inertias.from_dict(d)")
        self._core = made

    @classmethod
    def load(cls, path):
        """The parameters in the JSON file at path."""
        return cls(_core.Inertias.load(os.fspath(path)))

    @classmethod
    def from_dict(cls, d):
        """The parameters in d, a dict of the JSON file's form."""
        try:
            text = json.dumps(d, allow_nan=True)
        except (TypeError, ValueError) as e:
            raise ValueError(f"<dict>: cannot be written as JSON ({e})") from None
        return cls(_core.Inertias.parse(text))

    def __repr__(self):
        return "bipedkin.Inertias(...)"


def _inertias(rows, inertias):
    """The parameters the dynamics members of a call are bound to: None where
    none needs any; refused where one does and none are given."""
    dynamics = [row for row in rows if row.dynamics]
    if inertias is None:
        if dynamics:
            raise ValueError(f"{dynamics[0].name} needs inertial parameters: pass inertias= (a path to their JSON "
                             "file, or a bipedkin.Inertias)")
        return None
    if isinstance(inertias, Inertias):
        return inertias._core
    if isinstance(inertias, (str, os.PathLike)):
        return Inertias.load(inertias)._core
    raise TypeError(f"inertias must be a path or a bipedkin.Inertias, got {_type_name(inertias)}")



def _block(threads, doubles):
    """States converted to float64 (or results transposed into a C-ordered
    out=) at a time, where x is not read in place, for `doubles` of results
    a state: never a copy of the whole of a large or broadcast x. On one
    thread, what the cache holds (4 MB of states and results, which halves
    the cost of a transposed 3 x 22 Jacobian); on more, 2^16 states, so that
    the library's threads are started once for some milliseconds of work."""
    if threads != 1:
        return 1 << 16
    return max(1 << 10, min(1 << 16, (1 << 19) // (_core.STATE_SIZE + doubles)))


def names():
    """Every evaluator's name, a list of str in the library's order."""
    return [row.name for row in _ROWS]


def info(name):
    """The evaluator's Info(rows, cols, input), input 'state', 'motion', 'decision', 'actuated' or 'scalar';
    ValueError for an unknown name."""
    row = _row(name)
    return Info(row.rows, row.cols, "scalar" if row.scalar else _INPUT_FORMS[row.input])


def needs_inertias(name):
    """Whether the evaluator is a dynamics row, which reads inertial parameters (evaluate's inertias=)."""
    return _row(name).dynamics


def fast_path():
    """The path fast=True takes in this process, a str: 'avx512', 'avx2', 'sse2', or 'exact'."""
    return _core.fast_path()


def evaluate(name, x, *, fast=False, threads=0, out=None, derivative=False, inertias=None):
    """The evaluator `name` at one state or at N states: a float64 array of shape
    (rows,) or (rows, cols) for one state, (N, rows) or (N, rows, cols) for N
    (rows and cols as info(name) gives them), or out.

    name may be a list or tuple of names (any of them, in any order, repeated
    or not): the result is then a tuple of results in their order, each exactly
    as evaluate(name, x, ...) gives it, computed in one pass that takes each
    sine and cosine the set needs once per state. out= is for one name only.

    derivative=True (no out=) returns (value, d): the value as above and its
    derivative with respect to the state, d.shape == value.shape + (44,),
    d[..., k] the derivative by x[k], exact to rounding (forward mode through
    the same model code); with a list of names, a tuple of such pairs. Columns
    of coordinates the evaluator does not read are exactly zero. A 'scalar'
    evaluator has no derivative (ValueError).

    x: one state, shape (44,), or N states, shape (N, 44); anything NumPy
      converts to real numbers, in any memory order. A C-contiguous float64
      array is read in place; any other array of real numbers (strided,
      broadcast, of another type) is converted a block of states at a time,
      never copied whole; an array of Python objects is read whole first, each
      element a real number (None, strings and complex numbers are refused).
      x is never written. An evaluator whose input is 'scalar' (see info) takes
      one real number instead, whose value it never reads.
    fast: evaluate on packs of states with vector instructions; every element
      within max|fast - exact| / max(1, max|exact|) <= 4e-15 of the exact path
      (5e-14 for accbias_ and alphabias_, quadratic in the rates).
    threads: for N states, 1 evaluates on the calling thread, k > 1 on up to k
      threads, 0 lets the library choose (BIPEDKIN_THREADS, or its own
      choice). Batches run with the GIL released.
    out: a float64 array of the result's shape, written in place and returned:
      either C-contiguous (a matrix result is then transposed into it) or laid
      out as evaluate returns its result (written directly).

    inertias: the inertial parameters (a bipedkin.Inertias, or the path of
      their JSON file) that the dynamics rows read (mass_matrix, bias_forces,
      inverse_dynamics, dynamics_residual, com, ...; docs/dynamics.md); they
      need them, the other rows ignore them. A dynamics row may take more
      than a state: x is then (N, 66) [q; dq; ddq] or (N, 76) [q; dq; ddq; u]
      (info(name).input says which), and a list of names takes the longest,
      each member reading its own from its start.

    Ctrl-C stops a long batch with KeyboardInterrupt, between two of the
    library's chunks of states; out= then holds the states done before it
    (the rest of out as it was).

    Raises ValueError for an unknown name, a wrong shape, a negative thread
    count or an unusable out; TypeError for arguments Python would refuse
    (fast given by position, an unknown keyword) and for input that is not
    real numbers; MemoryError for a result (or a copy of an array of Python
    objects) larger than the machine's memory, before allocating it.
    """
    derivative = _flag("evaluate", "derivative", derivative)
    several = isinstance(name, (list, tuple))
    rows = [_row(n) for n in name] if several else [_row(name)]
    if not rows:
        raise ValueError("evaluate: the list of names is empty")
    first = rows[0]
    if out is not None and several:
        raise TypeError("evaluate: out= takes the result of one name; with a list of names, leave it out")
    if out is not None and derivative:
        raise TypeError(f"{first.name}: out= takes a value alone; with derivative=True, leave it out")
    flags = _core.ZERO_FILL | (_core.FAST if _flag(first.name, "fast", fast) else 0)
    threads = _threads(first.name, threads)
    bound = _inertias(rows, inertias)

    # x must suit every member as it would alone: a member that takes a
    # number takes no states. Members with longer inputs read theirs from
    # the start of the longest.
    states = None
    longest = max((row for row in rows if not row.scalar), key=lambda row: row.input, default=None)
    for row in rows:
        if row.scalar:
            _check_number(row.name, x)
    if longest is not None:
        states = _States(longest.name, x, longest.input)
    n = states.n if states is not None else -1
    doubles = sum(row.rows * row.cols * ((row.input + 1) if derivative else 1) for row in rows)  # of results, a state
    if out is None and n > 0:
        what = (f"the results of the {len(rows)} names" if several else
                f"the derivative, shape {_core.layout(first.position, n, True)[0]}," if derivative else
                f"the result, shape {_core.layout(first.position, n, False)[0]},")
        _fits(first.name, what, n * doubles)
    if states is not None:
        states.read_objects()
        if out is None and states.in_place and states.array is not x:
            # Converted whole (a list, an array of objects, one state of another
            # type): the extension's shortcut takes the call as it now is.
            return evaluate(name, states.array, fast=fast, threads=threads, derivative=derivative, inertias=inertias)

    into = None  # a C-ordered out=, transposed into from the library's layout
    if out is None:
        results = [_core.empty(row.position, n, False) for row in rows]
    elif _in_returned_layout(first, out, n):
        results = [out]
    else:
        results, into = [_core.empty(first.position, min(n, _block(threads, doubles)), False)], out
    if out is not None and states is not None and np.may_share_memory(out, states.given):
        raise ValueError(f"{first.name}: out shares memory with x")
    d = [_core.empty(row.position, n, True) for row in rows] if derivative else None

    _run(tuple(row.position for row in rows), states, results, d, flags, threads, into, _block(threads, doubles), bound)
    if out is not None:
        return out
    each = list(zip(results, d)) if derivative else results
    return tuple(each) if several else each[0]


def _run(positions, states, results, d, flags, threads, into, block, bound):
    """The library's call on the states, in place or `block` states at a time."""
    if states is None or states.n < 0:
        _core.run(positions, states.array if states is not None else None, results, d, flags, threads, bound)
        if into is not None:
            into[...] = results[0]
        return
    n = states.n
    step = n if states.in_place and into is None else block
    for start in range(0, n, max(step, 1)):
        part = slice(start, min(start + step, n))
        x = states.block(part, step)
        if into is None:
            _core.run(positions, x, [r[part] for r in results], d and [e[part] for e in d], flags, threads, bound)
        else:
            scratch = results[0][:len(x)]
            _core.run(positions, x, [scratch], None, flags, threads, bound)
            into[part] = scratch


def _row(name):
    if not isinstance(name, str):
        raise TypeError(f"the evaluator's name must be a str, got {_type_name(name)}")
    position = _core.POSITIONS.get(name)
    if position is None:
        if "\0" not in name:
            _core.find(name)  # raises the library's refusal, with the closest names
        raise ValueError(f"no evaluator named {name!r}")
    return _ROWS[position]


class _States:
    """The states of x: n of them (-1 for the one state of shape (44,)), in
    the array given (x itself, or NumPy's array of it), read in place when it
    is C-contiguous native float64, else converted a block at a time."""

    def __init__(self, name, x, size=_core.STATE_SIZE):
        what = _INPUT_TEXT[size]
        if x is None:
            raise TypeError(f"{name}: x is None; it takes one {what} of shape ({size},) or N of shape (N, {size})"
                            if size != _core.STATE_SIZE else
                            f"{name}: x is None; it takes one state of shape (44,) or N states of shape (N, 44)")
        self.name = name
        self.size = size
        self.given = a = _as_array(name, x)
        kind = a.dtype.kind
        if kind not in "biufO":
            raise TypeError(f"{name}: x must be real numbers, got an array of {a.dtype}")
        shape = a.shape
        if not (len(shape) == 1 and shape[0] == size or len(shape) == 2 and shape[1] == size):
            if size == _core.STATE_SIZE:
                raise ValueError(f"{name}: x has shape {shape}; it takes one state of shape (44,) or N states of shape "
                                 "(N, 44)")
            raise ValueError(f"{name}: x has shape {shape}; it takes one {what} of shape ({size},) or N of shape "
                             f"(N, {size})")
        self.n = shape[0] if len(shape) == 2 else -1
        flags = a.flags
        self.in_place = a.dtype.char == "d" and a.dtype.isnative and flags.c_contiguous and flags.aligned
        self.array = a
        self.scratch = None
        if self.n < 0 and not self.in_place and kind != "O":
            self.array, self.in_place = np.array(a, dtype=np.float64), True

    def read_objects(self):
        """An array of Python objects read element by element into float64,
        whole, before anything is written: each must be a real number."""
        if self.given.dtype.kind != "O":
            return
        a = self.given
        _fits(self.name, f"a float64 copy of x (an array of Python objects, read whole first), shape {a.shape},", a.size)
        copy = np.empty(a.shape)
        flat = copy.reshape(-1)
        for i, o in enumerate(a.flat):
            value, why = _number(o)
            if why is not None:
                index = f"{i // self.size}, {i % self.size}" if a.ndim == 2 else str(i)
                raise TypeError(f"{self.name}: x cannot be read as float64 (x[{index}]{why})")
            flat[i] = value
        self.array, self.in_place = copy, True

    def block(self, rows, most):
        """States rows of x (at most `most` of them), a C-contiguous float64 array."""
        if self.in_place:
            return self.array[rows]
        if self.scratch is None:
            self.scratch = np.empty((min(self.n, most), self.size))
        x = self.scratch[:rows.stop - rows.start]
        np.copyto(x, self.array[rows])
        return x


def _as_array(name, x):
    """numpy.asarray(x), with NumPy's complaint (a TypeError or a ValueError)
    as the evaluator's. Anything else raised on the way, such as
    KeyboardInterrupt from x's own __array__ or __getitem__, goes on as it is."""
    if isinstance(x, np.ndarray):
        return x
    try:
        return np.asarray(x)
    except (TypeError, ValueError) as e:
        kind = TypeError if isinstance(e, TypeError) else ValueError
        raise kind(f"{name}: x cannot be read as an array of numbers ({e})") from None


def _number(o):
    """An element of an array of Python objects as a float, or the reason it
    is none, to follow its index in a message. None, strings, bytes, complex
    numbers, and NumPy scalars and arrays of any other kind are refused
    (NumPy's own cast reads None as NaN and parses strings); anything else is
    read as float() reads a number, through __float__ or __index__. A failure
    there is a refusal; any other exception goes on as it is."""
    if o is None:
        return None, " is None"
    if isinstance(o, float):
        return o, None
    if isinstance(o, (str, bytes, bytearray, complex)):
        return None, f" is a {_type_name(o)}"
    if isinstance(o, (np.generic, np.ndarray)):
        if o.dtype.kind not in "biuf":
            return None, f" is a {_type_name(o)} of {o.dtype}"
        if isinstance(o, np.ndarray) and o.ndim != 0:
            return None, f" is an array of shape {o.shape}"
    try:
        if hasattr(type(o), "__float__"):
            return float(o), None
        return float(operator.index(o)), None
    except (TypeError, ValueError, OverflowError) as e:
        return None, f": {e}"


def _check_number(name, x):
    """The one real number an evaluator of input 'scalar' takes, never read."""
    if isinstance(x, (float, int)):
        return
    if x is None:
        raise TypeError(f"{name}: takes one number (its value is never read), got None")
    a = _as_array(name, x)
    if a.dtype.kind not in "biuf":
        got = f"a {a.dtype}" if a.ndim == 0 else f"an array of {a.dtype}"
        raise TypeError(f"{name}: takes one real number (its value is never read), got {got}")
    if a.ndim != 0:
        raise ValueError(f"{name}: takes one number (its value is never read), not an array; got shape {a.shape}")


def _flag(prefix, what, value):
    if value is True or value is False:
        return value
    if isinstance(value, np.bool_):
        return bool(value)
    raise TypeError(f"{prefix}: {what} must be True or False, got {_type_name(value)}")


def _threads(name, threads):
    """The thread count: an int from 0 to 2**32 - 1. Only "not an integer"
    is the caller's mistake; whatever else its __index__ raises goes on."""
    if type(threads) is int and 0 <= threads < 2**32:
        return threads
    try:
        if isinstance(threads, bool):
            raise TypeError
        count = operator.index(threads)
    except TypeError:
        raise TypeError(f"{name}: threads must be an int, got {_type_name(threads)}") from None
    if count < 0:
        raise ValueError(f"{name}: threads must be 0 (the library chooses) or a count of threads, got {threads!r}")
    if count > 2**32 - 1:
        raise ValueError(f"{name}: threads must be at most {2**32 - 1}, got {threads!r}")
    return count


def _in_returned_layout(row, out, n):
    """Whether the library writes out= directly (it is laid out as evaluate
    returns a result) or a matrix result is transposed into it (C-ordered);
    refuses any other out."""
    shape = _core.layout(row.position, n, False)[0]
    if not isinstance(out, np.ndarray):
        raise ValueError(f"{row.name}: out must be a NumPy array of float64 and shape {shape}, got {_type_name(out)}")
    if out.dtype != np.float64:
        raise ValueError(f"{row.name}: out has dtype {out.dtype}; it must be float64")
    if out.shape != shape:
        raise ValueError(f"{row.name}: out has shape {out.shape}; the result's shape is {shape}")
    if not out.flags.writeable:
        raise ValueError(f"{row.name}: out is not writeable")
    if not out.flags.aligned:
        raise ValueError(f"{row.name}: out is not aligned")
    if _core.laid_out(row.position, n, out):
        return True
    if out.flags.c_contiguous:
        return False
    raise ValueError(f"{row.name}: out must be C-contiguous (or laid out as evaluate returns its result), got "
                     f"strides {out.strides}")


def _fits(name, what, elements):
    """MemoryError, before anything is allocated, where `elements` float64
    values would not fit in the machine's memory: they could never be held,
    and on a system that overcommits memory the process would be killed as
    the pages are written."""
    size = elements * 8
    if size > _core.MEMORY:
        raise MemoryError(f"{name}: {what} would be too large: {_bytes_text(size)}, more than this machine's memory "
                          f"({_bytes_text(_core.MEMORY)})")


def _bytes_text(size):
    units = ["bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB", "YiB"]
    unit = 0
    while size >= 1024 and unit + 1 < len(units):
        size, unit = size / 1024, unit + 1
    return f"{size:.0f} {units[unit]}" if unit == 0 else f"{size:.1f} {units[unit]}"


def _type_name(o):
    t = type(o)
    return t.__qualname__ if t.__module__ == "builtins" else f"{t.__module__}.{t.__qualname__}"


# bipedkin.evaluate: the extension's shortcut, with this function's signature
# and documentation, handing it every call it does not take itself.
evaluate = _core.shortcut(evaluate, f"evaluate{inspect.signature(evaluate)}\n--\n\n{inspect.getdoc(evaluate)}")
