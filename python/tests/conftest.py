"""Shared pieces of the module's tests: the built programs (CAB_BIN, set by CTest) and
a runner for them, each test's scratch folder under CTest's (CAB_SCRATCH)."""
import os
import subprocess

import pytest

BIN = os.environ.get("CAB_BIN", "")


def program(name):
    path = os.path.join(BIN, name)
    if not os.path.exists(path):
        pytest.skip(f"{path} is missing (CAB_BIN names the folder of the built programs)")
    return path


def run(name, data, *args, check=True):
    """(status, stdout, stderr) of one run of a built program on data."""
    proc = subprocess.run([program(name), *args], input=data, capture_output=True, timeout=600)
    if check and proc.returncode != 0:
        raise AssertionError(f"{name} {' '.join(args)} failed ({proc.returncode}): {proc.stderr.decode()}")
    return proc.returncode, proc.stdout, proc.stderr


def problem_text(lines, queries):
    """The input of nearest_crossing for the given records."""
    rows = [f"{len(lines)} {len(queries)}"]
    rows += [f"{a} {b} {c}" for a, b, c in lines]
    rows += [f"{u} {v} {w}" for u, v, w in queries]
    return ("\n".join(rows) + "\n").encode()
