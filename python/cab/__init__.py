"""Nearest line crossings and bracket completion, from the crossings-and-brackets library.

The same answers and completions as the programs, byte for byte, on NumPy arrays and
Python bytes, without a process per problem:

>>> import cab
>>> s = cab.LineSet([[1, 0, 0], [0, 1, 0]])
>>> d = s.answer([[1, 1, -2]])
>>> cab.format_distance(d[0])
'1.41421356237309514547'
>>> cab.complete_greedy(b"((?)")
b'((()'
>>> cab.matched_pairs(cab.complete_brute(b"((?)"))
2

>>> cab.run("brackets_dp", b"????")
(0, b'(())', b'')

LineSet.answer and LineSet.explain run without the GIL, on every processor by default;
run() runs a whole program, its options and messages included, in this process.
Refused input raises InputError, a query outside the search's input contract
ContractError (both ValueError), exhausted memory MemoryError.
"""

from ._cab import (
    ContractError,
    InputError,
    LineSet,
    __version__,
    complete_brute,
    complete_dp,
    complete_greedy,
    format_distance,
    matched_pairs,
    run,
)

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

# Shown as cab.NAME in help() and tracebacks, where the extension would say cab._cab.
for _name in __all__:
    try:
        globals()[_name].__module__ = __name__
    except (AttributeError, TypeError):
        pass
del _name
