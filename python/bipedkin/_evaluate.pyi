"""Types of bipedkin's functions over the list of evaluators (bipedkin._evaluate),
which the package bipedkin re-exports.

Shapes are written in the arrays' types where they are known from the
arguments alone: one state, x of shape (44,), gives (rows,) or (rows, cols);
N states, x of shape (N, 44), give (N, rows) or (N, rows, cols). Which of
the two a result is (a column or a matrix) depends on the evaluator, which
info(name) tells at run time.
"""

from typing import Any, List, Literal, NamedTuple, Sequence, Tuple, SupportsFloat, SupportsIndex, TypeVar, Union, overload

import numpy as np
import numpy.typing as npt

import os

class Info(NamedTuple):
    """An evaluator's result shape (rows, cols) and input form: 'state' (x of 44 values), 'motion' ([q; dq; ddq], 66),
    'decision' ([q; dq; ddq; u], 76), 'actuated' ([q; dq; u], 54) or 'scalar' (one number, never read)."""

    rows: int
    cols: int
    input: Literal["state", "motion", "decision", "actuated", "scalar"]

class Inertias:
    """The robot's inertial parameters, which the dynamics rows read (docs/dynamics.md)."""

    @classmethod
    def load(cls, path: Union[str, os.PathLike[str]]) -> "Inertias": ...
    @classmethod
    def from_dict(cls, d: dict[str, Any]) -> "Inertias": ...

# The inertial parameters a call's dynamics rows read: none, a bipedkin.Inertias or the path of their JSON file.
_Inertias = Union[None, Inertias, str, os.PathLike[str]]

def needs_inertias(name: str) -> bool:
    """Whether the evaluator is a dynamics row, which reads inertial parameters."""

def names() -> list[str]:
    """Every evaluator's name, in the library's order."""

def info(name: str) -> Info:
    """The evaluator's Info(rows, cols, input); ValueError for an unknown name."""

def fast_path() -> Literal["avx512", "avx2", "sse2", "exact"]:
    """The path fast=True takes in this process."""

# An element of x: a real number, or anything float() reads as one.
_Real = Union[SupportsFloat, SupportsIndex]
# The one number a 'scalar' evaluator takes: a real number (an int is one).
_Number = Union[float, np.integer[Any], np.floating[Any], np.bool_]
_Fast = Union[bool, np.bool_]
# One state, shape (44,), and N states, shape (N, 44), of any real dtype.
_OneState = Union[np.ndarray[tuple[int], np.dtype[Any]], Sequence[_Real]]
_States = Union[np.ndarray[tuple[int, int], np.dtype[Any]], Sequence[Sequence[_Real]]]
# The result for one state: (rows,) or (rows, cols).
_OneResult = np.ndarray[Union[tuple[int], tuple[int, int]], np.dtype[np.float64]]
# The result for N states: (N, rows) or (N, rows, cols).
_Results = np.ndarray[Union[tuple[int, int], tuple[int, int, int]], np.dtype[np.float64]]
_Out = TypeVar("_Out", bound=npt.NDArray[np.float64])

# out given: written in place and returned, of the result's shape.
@overload
def evaluate(
    name: str, x: Union[npt.ArrayLike, _Number], *, fast: _Fast = ..., threads: SupportsIndex = ..., out: _Out,
    derivative: Literal[False] = ..., inertias: _Inertias = ...
) -> _Out: ...
# One state, shape (44,).
@overload
def evaluate(
    name: str, x: _OneState, *, fast: _Fast = ..., threads: SupportsIndex = ..., out: None = ..., derivative: Literal[False] = ..., inertias: _Inertias = ...
) -> _OneResult: ...
# N states, shape (N, 44).
@overload
def evaluate(
    name: str, x: _States, *, fast: _Fast = ..., threads: SupportsIndex = ..., out: None = ..., derivative: Literal[False] = ..., inertias: _Inertias = ...
) -> _Results: ...
# The one number an evaluator of input 'scalar' takes (never read).
@overload
def evaluate(
    name: str, x: _Number, *, fast: _Fast = ..., threads: SupportsIndex = ..., out: None = ..., derivative: Literal[False] = ..., inertias: _Inertias = ...
) -> _OneResult: ...
# Anything else NumPy reads as real numbers: the shape is known at run time.
@overload
def evaluate(
    name: str, x: npt.ArrayLike, *, fast: _Fast = ..., threads: SupportsIndex = ..., out: None = ..., derivative: Literal[False] = ..., inertias: _Inertias = ...
) -> npt.NDArray[np.float64]: ...
# A list or tuple of names: one result each, in their order, in one pass.
@overload
def evaluate(
    name: Union[List[str], Tuple[str, ...]], x: Union[npt.ArrayLike, _Number], *, fast: _Fast = ...,
    threads: SupportsIndex = ..., out: None = ..., derivative: Literal[False] = ..., inertias: _Inertias = ...
) -> Tuple[npt.NDArray[np.float64], ...]: ...
# derivative=True: the value and its derivative with respect to the state,
# of shape value.shape + (44,).
@overload
def evaluate(
    name: str, x: npt.ArrayLike, *, fast: _Fast = ..., threads: SupportsIndex = ..., out: None = ...,
    derivative: Literal[True], inertias: _Inertias = ...
) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
# A list or tuple of names with derivative=True: a (value, derivative) pair
# each, in their order.
@overload
def evaluate(
    name: Union[List[str], Tuple[str, ...]], x: npt.ArrayLike, *, fast: _Fast = ..., threads: SupportsIndex = ...,
    out: None = ..., derivative: Literal[True], inertias: _Inertias = ...
) -> Tuple[Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]], ...]: ...
# derivative given as a bool known only at run time.
@overload
def evaluate(
    name: Union[str, List[str], Tuple[str, ...]], x: npt.ArrayLike, *, fast: _Fast = ..., threads: SupportsIndex = ...,
    out: None = ..., derivative: _Fast
) -> Any: ...
