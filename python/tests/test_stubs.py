"""The type stubs (cab/__init__.pyi) agree with the module as built: mypy's stubtest
finds every name, argument and default of the runtime in them (Debian: python3-mypy)."""
import os
import subprocess
import sys

import pytest

import cab


def test_the_stubs_match_the_module():
    pytest.importorskip("mypy")
    here = os.path.dirname(os.path.abspath(__file__))
    package = os.path.dirname(os.path.dirname(os.path.abspath(cab.__file__)))
    env = dict(os.environ, PYTHONPATH=package, MYPY_CACHE_DIR=os.path.join(os.environ.get("CAB_SCRATCH", "/tmp"), "mypy"))
    proc = subprocess.run([sys.executable, "-m", "mypy.stubtest", "cab", "--allowlist",
                           os.path.join(here, "stubtest_allowlist.txt")],
                          capture_output=True, text=True, env=env, cwd=package)
    assert proc.returncode == 0, proc.stdout + proc.stderr


def test_every_name_has_a_docstring():
    for name in cab.__all__:
        assert getattr(cab, name).__doc__, name
    assert cab.LineSet.answer.__doc__ and cab.LineSet.explain.__doc__
