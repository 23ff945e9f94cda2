"""Every refusal: its exception, and a message naming the evaluator and
what was wrong. A refused call writes nothing."""

import inspect
import os
import pydoc

import numpy as np
import pytest

import bipedkin

X = np.zeros((4, 44))
SCALAR = next(n for n in bipedkin.names() if bipedkin.info(n).input == "scalar")
READ_ONLY = np.zeros((4, 3))
READ_ONLY.flags.writeable = False
WIDE = np.zeros((4, 88))
MEMORY = os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")


def objects(x, index, value):
    """x as an array of Python floats, with value at index."""
    a = x.astype(object)
    a[index] = value
    return a


# (case, name, x, keywords, exception, fragments the message holds)
CASES = [
    ("unknown name", "pos_toe_sole", X, {}, ValueError, ["'pos_toe_sole'", "pos_toe_sole_l"]),
    ("name with a NUL", "pos_toe_sole_l\0x", X, {}, ValueError, ["pos_toe_sole_l\\x00x"]),
    ("name not a str", 42, X, {}, TypeError, ["str", "int"]),
    ("43 elements", "pos_toe_sole_l", np.zeros(43), {}, ValueError, ["pos_toe_sole_l", "(43,)", "(44,)", "(N, 44)"]),
    ("a column of 44", "rot_knee_l", np.zeros((44, 1)), {}, ValueError, ["rot_knee_l", "(44, 1)", "(N, 44)"]),
    ("three dimensions", "rot_knee_l", np.zeros((2, 3, 44)), {}, ValueError, ["rot_knee_l", "(2, 3, 44)"]),
    ("a number for a state", "rot_knee_l", 1.0, {}, ValueError, ["rot_knee_l", "shape ()"]),
    ("strings", "rot_knee_l", ["1"] * 44, {}, TypeError, ["rot_knee_l", "real numbers", "<U1"]),
    ("complex", "rot_knee_l", np.zeros(44, complex), {}, TypeError, ["rot_knee_l", "complex128"]),
    ("an object that is no number", "rot_knee_l", [0.0] * 43 + [object()], {}, TypeError, ["rot_knee_l", "float64"]),
    # NumPy's cast of an object array to float64 reads None as NaN and
    # parses strings: each element is checked instead.
    ("None among numbers", "rot_knee_l", [0.0] * 43 + [None], {}, TypeError, ["rot_knee_l", "x[43] is None"]),
    ("None in an object batch", "rot_knee_l", objects(X, (2, 5), None), {}, TypeError, ["x[2, 5] is None"]),
    ("a numeric str in an object array", "rot_knee_l", objects(X[0], 7, "1.5"), {}, TypeError, ["x[7] is a str"]),
    ("numeric bytes in an object array", "rot_knee_l", objects(X[0], 7, b"1"), {}, TypeError, ["x[7] is a bytes"]),
    ("a NumPy str in an object array", "rot_knee_l", objects(X[0], 7, np.str_("1")), {}, TypeError, ["numpy.str_"]),
    ("a complex in an object array", "rot_knee_l", objects(X[0], 7, np.complex64(1)), {}, TypeError, ["complex64"]),
    ("a str array in an object array", "rot_knee_l", objects(X[0], 7, np.array("1")), {}, TypeError, ["<U1"]),
    ("an int beyond float64", "rot_knee_l", [0] * 43 + [2**1100], {}, TypeError, ["x[43]", "too large"]),
    ("None", "rot_knee_l", None, {}, TypeError, ["rot_knee_l", "None"]),
    ("ragged lists", "rot_knee_l", [[0.0] * 44, [0.0] * 43], {}, ValueError, ["rot_knee_l", "cannot be read"]),
    ("an array for a scalar", SCALAR, np.zeros(44), {}, ValueError, [SCALAR, "one number", "(44,)"]),
    ("a string for a scalar", SCALAR, "0", {}, TypeError, [SCALAR, "real number"]),
    ("None for a scalar", SCALAR, None, {}, TypeError, [SCALAR, "None"]),
    ("negative threads", "pos_toe_sole_l", X, {"threads": -1}, ValueError, ["pos_toe_sole_l", "threads", "-1"]),
    ("huge threads", "pos_toe_sole_l", X, {"threads": 2**40}, ValueError, ["pos_toe_sole_l", "threads"]),
    ("fractional threads", "pos_toe_sole_l", X, {"threads": 1.5}, TypeError, ["pos_toe_sole_l", "threads", "float"]),
    ("fast not a bool", "pos_toe_sole_l", X, {"fast": "yes"}, TypeError, ["pos_toe_sole_l", "fast", "str"]),
    ("out a list", "pos_toe_sole_l", X, {"out": [[0.0] * 3] * 4}, ValueError, ["pos_toe_sole_l", "out", "list"]),
    ("out of a wrong shape", "pos_toe_sole_l", X, {"out": np.zeros((4, 4))}, ValueError,
     ["pos_toe_sole_l", "(4, 4)", "(4, 3)"]),
    ("out of one state for a batch", "rot_knee_l", X, {"out": np.zeros((3, 3))}, ValueError,
     ["rot_knee_l", "(3, 3)", "(4, 3, 3)"]),
    ("out float32", "pos_toe_sole_l", X, {"out": np.zeros((4, 3), np.float32)}, ValueError,
     ["pos_toe_sole_l", "float32", "float64"]),
    ("out big-endian", "pos_toe_sole_l", X, {"out": np.zeros((4, 3), ">f8")}, ValueError, ["pos_toe_sole_l", ">f8"]),
    ("out read-only", "pos_toe_sole_l", X, {"out": READ_ONLY}, ValueError, ["pos_toe_sole_l", "not writeable"]),
    ("out strided", "pos_toe_sole_l", X, {"out": np.zeros((8, 3))[::2]}, ValueError,
     ["pos_toe_sole_l", "C-contiguous", "(48, 8)"]),
    ("out Fortran order", "rot_knee_l", X, {"out": np.zeros((4, 3, 3), order="F")}, ValueError,
     ["rot_knee_l", "C-contiguous"]),
    ("out over x", "pos_toe_sole_l", X, {"out": X.reshape(-1)[:12].reshape(4, 3)}, ValueError,
     ["pos_toe_sole_l", "shares memory"]),
    ("out over a strided x", "pos_toe_sole_l", WIDE[:, ::2], {"out": WIDE.reshape(-1)[1:13].reshape(4, 3)}, ValueError,
     ["pos_toe_sole_l", "shares memory"]),
    ("an empty list of names", [], X, {}, ValueError, ["list of names is empty"]),
    ("an unknown name in a list", ["pos_toe_sole_l", "pos_tow_sole_l"], X, {}, ValueError,
     ["pos_tow_sole_l", "closest"]),
    ("a name that is no str in a list", ["pos_toe_sole_l", 3], X, {}, TypeError, ["must be a str", "int"]),
    ("states for a scalar evaluator in a list", ["pos_toe_sole_l", "dyn_sparsity_8"], X, {}, ValueError,
     ["dyn_sparsity_8", "one number"]),
    ("out with a list of names", ["pos_toe_sole_l"], X, {"out": np.zeros((4, 3))}, TypeError,
     ["out=", "list of names"]),
    # Refused before anything is allocated: 2^40 states of one row would
    # need 24 TiB for the result; the object array's float64 copy would take
    # 3.5 times the machine's memory, its result a quarter.
    ("a result larger than memory", "pos_toe_sole_l", np.broadcast_to(X[0], (2**40, 44)), {}, MemoryError,
     ["pos_toe_sole_l", "the result", "(1099511627776, 3)", "too large", "24.0 TiB"]),
    ("a copy of objects larger than memory", "pos_toe_sole_l",
     np.broadcast_to(X[0].astype(object), (MEMORY // 100, 44)), {}, MemoryError,
     ["pos_toe_sole_l", "copy of x", "Python objects", "too large"]),
]


@pytest.mark.parametrize("name, x, keywords, exception, fragments", [c[1:] for c in CASES],
                         ids=[c[0] for c in CASES])
def test_refusal(name, x, keywords, exception, fragments):
    out = keywords.get("out")
    before = out.copy() if isinstance(out, np.ndarray) else None
    with pytest.raises(exception) as caught:
        bipedkin.evaluate(name, x, **keywords)
    for fragment in fragments:
        assert fragment in str(caught.value)
    if before is not None:
        assert np.array_equal(out, before)
    assert not X.any()


def raising(hook, exception):
    """An object whose hook raises exception (a sequence of 44 for __getitem__)."""
    def hooked(self, *args):
        raise exception
    members = {hook: hooked, "__len__": lambda self: 44} if hook == "__getitem__" else {hook: hooked}
    return type("Hostile", (), members)()


# Where the caller's own code runs while evaluate reads its arguments.
HOOKS = {
    "__float__ of an element": ("__float__", lambda o: bipedkin.evaluate("rot_knee_l", [0.0] * 43 + [o])),
    "__index__ of an element of a batch": ("__index__",
                                           lambda o: bipedkin.evaluate("rot_knee_l", objects(X, (2, 5), o))),
    "__array__ of x": ("__array__", lambda o: bipedkin.evaluate("rot_knee_l", o)),
    "__getitem__ of x": ("__getitem__", lambda o: bipedkin.evaluate("rot_knee_l", o)),
    "__index__ of threads": ("__index__", lambda o: bipedkin.evaluate("rot_knee_l", X, threads=o)),
}


@pytest.mark.parametrize("where", HOOKS)
@pytest.mark.parametrize("exception", [KeyboardInterrupt, SystemExit, MemoryError, ZeroDivisionError])
def test_an_exception_of_the_callers_code_propagates_as_it_is(where, exception):
    # Not turned into the TypeError or ValueError of input that is no number:
    # `except TypeError` must not swallow Ctrl-C.
    hook, call = HOOKS[where]
    with pytest.raises(exception) as caught:
        call(raising(hook, exception))
    assert type(caught.value) is exception


def test_unknown_name_in_info():
    with pytest.raises(ValueError, match="no evaluator named 'rot_knee'.*rot_knee_l"):
        bipedkin.info("rot_knee")


def test_nan_and_infinities_pass():
    x = np.zeros(44)
    x[3], x[4] = np.nan, np.inf
    assert np.isnan(bipedkin.evaluate("rot_knee_l", x)).any()
    x[4] = 0.0
    x[0] = np.inf
    assert bipedkin.evaluate("pos_toe_sole_l", x)[0] == np.inf


def python_function(name):
    """A function written in Python with the signature the module's function
    `name` declares, for comparing what Python itself says about a call."""
    namespace = {}
    exec(f"def {name}{inspect.signature(getattr(bipedkin, name))}: pass", namespace)
    return namespace[name]


# Calls Python refuses by their arguments alone, as it would a Python function's.
BAD_CALLS = [
    ("evaluate", ("rot_knee_l", X[0], True), {}),  # fast by position
    ("evaluate", ("rot_knee_l",), {}),  # x left out
    ("evaluate", (), {}),
    ("evaluate", ("rot_knee_l",), {"name": "rot_knee_l", "x": X[0]}),  # name twice
    ("evaluate", ("rot_knee_l", X[0]), {"fats": True}),  # a misspelt keyword
    ("evaluate", ("rot_knee_l", X[0], True), {"threads": 1}),
    ("info", (), {}),
    ("info", ("rot_knee_l", 1), {}),
    ("names", (1,), {}),
    ("fast_path", (), {"fast": True}),
]


@pytest.mark.parametrize("name, args, kwargs", BAD_CALLS)
def test_a_call_python_would_refuse_is_refused_in_its_words(name, args, kwargs):
    with pytest.raises(TypeError) as expected:
        python_function(name)(*args, **kwargs)
    with pytest.raises(TypeError) as got:
        getattr(bipedkin, name)(*args, **kwargs)
    assert str(got.value) == str(expected.value)


def test_signatures_are_python_signatures():
    signatures = {name: str(inspect.signature(getattr(bipedkin, name)))
                  for name in ("evaluate", "info", "names", "fast_path")}
    assert signatures == {"evaluate": "(name, x, *, fast=False, threads=0, out=None, derivative=False, inertias=None)", "info": "(name)",
                          "names": "()", "fast_path": "()"}
    assert pydoc.render_doc(bipedkin.evaluate, renderer=pydoc.plaintext).count("evaluate(name, x, *, fast=False, threads=0, out=None, derivative=False, inertias=None)") == 1
