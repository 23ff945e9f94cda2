"""Types of the compiled extension bipedkin._core: the C library's calls on
NumPy arrays, for the package's functions (bipedkin._evaluate, bipedkin.view),
and the constants the package re-exports."""

from typing import Any, Callable, Dict, Final, List, Optional, Sequence, Tuple

import numpy as np
import numpy.typing as npt

__version__: Final[str]
# Values in a state x = [q; dq]: 44.
STATE_SIZE: Final[int]
# Coordinates q of the model: 22 (the floating base's 6, each leg's 8).
COORDINATES: Final[int]
# The library's flags BIPEDKIN_ZERO_FILL and BIPEDKIN_FAST.
ZERO_FILL: Final[int]
FAST: Final[int]
# The machine's memory in bytes.
MEMORY: Final[float]
# Whether this build has the motion viewer's page.
HAS_VIEWER: Final[bool]
# Every evaluator: (name, rows, cols, takes a number), in the library's order.
LIST: Final[Tuple[Tuple[str, int, int, bool], ...]]
# Every evaluator's position in LIST, by name.
POSITIONS: Final[Dict[str, int]]

def fast_path() -> str: ...
def find(name: str) -> int: ...
def layout(position: int, n: int, derivative: bool) -> Tuple[Tuple[int, ...], Tuple[int, ...]]: ...
def empty(position: int, n: int, derivative: bool) -> npt.NDArray[np.float64]: ...
def run(positions: Tuple[int, ...], x: Optional[npt.NDArray[np.float64]], outs: Sequence[npt.NDArray[np.float64]],
        douts: Optional[Sequence[Optional[npt.NDArray[np.float64]]]], flags: int, threads: int) -> None: ...
def motion_page(x: npt.NDArray[np.float64], dt: float) -> bytes: ...
def shortcut(function: Callable[..., Any], doc: str) -> Callable[..., Any]: ...
