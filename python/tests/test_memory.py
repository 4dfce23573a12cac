"""Exhausted memory: each way in raises MemoryError and leaves the interpreter working.
Each case runs in a child interpreter whose address space is limited just above what it
has taken when the call starts."""
import os
import subprocess
import sys
import textwrap

import pytest

CASES = {
    "line set": ("lines = np.zeros((30_000_000, 3), dtype=np.int32); lines[:, 0] = 1",
                 "cab.LineSet(lines)"),
    "query memory": ("s = cab.LineSet(np.arange(30_000_000, dtype=np.int32).reshape(-1, 3) % 1000 + 1); q = [[1, 2, 3]]",
                     "s.answer(q, threads=1)"),
    "explain": ("s = cab.LineSet(np.arange(30_000_000, dtype=np.int32).reshape(-1, 3) % 1000 + 1); q = [[1, 2, 3]]",
                "s.explain(q, threads=4)"),
    "threads": ("s = cab.LineSet(np.arange(30_000_000, dtype=np.int32).reshape(-1, 3) % 1000 + 1); q = [[1, 2, 3]] * 8",
                "s.answer(q, threads=8)"),
    "greedy": ("p = b'(?' * 2_999_999", "cab.complete_greedy([p] * 40)"),
    "brute": ("p = b'(?' * 2_999_999", "cab.complete_brute(p)"),
}

CHILD = """
import resource, sys
import numpy as np
import cab
{setup}
def vm():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[0]) * resource.getpagesize()
limit = vm() + {room}
resource.setrlimit(resource.RLIMIT_AS, (limit, resource.RLIM_INFINITY))
try:
    {call}
except MemoryError as e:
    resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    print("MemoryError:", e)
    # Still works afterwards.
    assert cab.complete_greedy(b"(?") == b"()"
    assert cab.LineSet([[1, 0, 0], [0, 1, 0]]).answer([[1, 1, -2]])[0] == 2 ** 0.5
    sys.exit(0)
sys.exit("no MemoryError")
"""


@pytest.mark.skipif(not os.path.exists("/proc/self/statm"), reason="needs /proc to size the limit")
@pytest.mark.parametrize("name", list(CASES))
def test_exhausted_memory_raises_memory_error(name):
    setup, call = CASES[name]
    script = CHILD.format(setup=setup, call=call, room=16 << 20)
    proc = subprocess.run([sys.executable, "-c", script], capture_output=True, timeout=300)
    assert proc.returncode == 0, proc.stdout.decode() + proc.stderr.decode()
    assert proc.stdout.startswith(b"MemoryError:")


def test_threads_that_cannot_start_leave_their_share_to_the_others():
    # Room for the caller's own query memory, not for an 8 MiB thread stack: every
    # answer still comes, on the caller's thread, the same as before the limit.
    script = """
import resource
import numpy as np
import cab
rng = np.random.default_rng(5)
s = cab.LineSet(rng.integers(-30000, 30000, size=(100000, 3)))
q = rng.integers(-30000, 30000, size=(12, 3))
want = s.answer(q, threads=1)
s.answer(q[:1], threads=1)  # the caller's query memory, once, before the limit
with open("/proc/self/statm") as f:
    vm = int(f.read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (vm + (6 << 20), resource.RLIM_INFINITY))
got = s.answer(q, threads=8)
resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
assert got.tobytes() == want.tobytes()
print("ok")
"""
    proc = subprocess.run([sys.executable, "-c", script], capture_output=True, timeout=300)
    assert proc.returncode == 0 and proc.stdout == b"ok\n", proc.stdout.decode() + proc.stderr.decode()
