# Type stubs of the cab package (its extension cab._cab).
from typing import Iterable, List, Optional, Sequence, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

__all__ = [
    "ContractError",
    "InputError",
    "LineSet",
    "complete_brute",
    "complete_dp",
    "complete_greedy",
    "format_distance",
    "matched_pairs",
    "run",
]

__version__: str

_Records = Union[npt.ArrayLike, Sequence[Sequence[int]]]
_Pattern = Union[bytes, bytearray, memoryview, str]

class InputError(ValueError):
    """Input that the programs refuse, in their words; index: the record or pattern from 0."""

    index: Optional[int]

class ContractError(ValueError):
    """A query outside the search's input contract, in nearest_crossing's words."""

    query: Optional[int]
    condition: Optional[str]
    reason: Optional[str]
    lines: Optional[tuple[int, int]]

class LineSet:
    """A set of lines a*x + b*y + c = 0 from an (n, 3) integer array or triples."""

    def __init__(self, lines: _Records) -> None: ...
    def __len__(self) -> int: ...
    def __getstate__(self) -> tuple[bytes]: ...
    def __setstate__(self, state: tuple[bytes]) -> None: ...
    @property
    def lines(self) -> npt.NDArray[np.int32]: ...
    def answer(self, queries: _Records, threads: Optional[int] = None) -> npt.NDArray[np.float64]:
        """The distance from each query line to the nearest crossing, as float64."""
    def explain(self, queries: _Records, threads: Optional[int] = None) -> np.ndarray:
        """Structured records (distance, source, line1, line2, x, y) per query."""

def format_distance(d: float) -> str:
    """nearest_crossing's text for a distance: 20 decimals, no newline."""

@overload
def matched_pairs(s: _Pattern) -> int:  # type: ignore[misc]
    """The matched pair count of s: '(' opens, ')' closes one that is open."""
@overload
def matched_pairs(s: Iterable[_Pattern]) -> List[int]: ...
@overload
def complete_brute(p: _Pattern, offsets: None = None) -> bytes: ...  # type: ignore[misc]
@overload
def complete_brute(p: Iterable[_Pattern], offsets: None = None) -> List[bytes]: ...
@overload
def complete_brute(p: _Pattern | npt.NDArray[np.uint8], offsets: npt.ArrayLike) -> bytes: ...
@overload
def complete_dp(p: _Pattern, offsets: None = None) -> bytes: ...  # type: ignore[misc]
@overload
def complete_dp(p: Iterable[_Pattern], offsets: None = None) -> List[bytes]: ...
@overload
def complete_dp(p: _Pattern | npt.NDArray[np.uint8], offsets: npt.ArrayLike) -> bytes: ...
@overload
def complete_greedy(p: _Pattern, offsets: None = None) -> bytes: ...  # type: ignore[misc]
@overload
def complete_greedy(p: Iterable[_Pattern], offsets: None = None) -> List[bytes]: ...
@overload
def complete_greedy(p: _Pattern | npt.NDArray[np.uint8], offsets: npt.ArrayLike) -> bytes: ...

def run(program: str, data: Union[bytes, bytearray, memoryview], args: Sequence[Union[str, bytes]] = ()) -> Tuple[int, bytes, bytes]:
    """(status, stdout, stderr) of a whole program run in this process."""
