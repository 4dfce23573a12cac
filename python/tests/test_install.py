"""The module where Debian's python3 finds it: after `cmake --install` (under /usr/local
and under /usr), from the Debian package python3-crossings-and-brackets, and after
`pip install .` of a copy of the source tree into a virtual environment, offline. Each
installs into this test's scratch folder (CAB_SCRATCH) and imports from there."""
import os
import shutil
import subprocess
import sys

import pytest

BUILD = os.environ.get("CAB_BUILD", "")
SOURCE = os.environ.get("CAB_SOURCE", "")
SCRATCH = os.environ.get("CAB_SCRATCH", "")
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
CHECK = ("import cab, numpy; "
         "assert cab.complete_greedy(b'((?)') == b'((()'; "
         "assert cab.format_distance(cab.LineSet(numpy.array([[1, 0, 0], [0, 1, 0]])).answer([[1, 1, -2]])[0]) "
         "== '1.41421356237309514547'; "
         "print(cab.__file__)")

pytestmark = pytest.mark.skipif(not (BUILD and SOURCE and SCRATCH), reason="run by CTest, which sets CAB_BUILD")


def scratch(name):
    path = os.path.join(SCRATCH, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def interpreter_path():
    return subprocess.run([PYTHON, "-c", "import sys; print('\\n'.join(sys.path))"], capture_output=True,
                          text=True, check=True).stdout.split()


def imports_from(folder, env_extra=None):
    env = dict(os.environ, PYTHONPATH=folder, **(env_extra or {}))
    proc = subprocess.run([PYTHON, "-c", CHECK], capture_output=True, text=True, env=env, cwd=SCRATCH)
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.startswith(folder), proc.stdout


@pytest.mark.parametrize("prefix", ["/usr/local", "/usr"])
def test_cmake_install_puts_it_on_the_interpreters_path(prefix):
    dest = scratch("install" + prefix.replace("/", "_"))
    subprocess.run(["cmake", "--install", BUILD, "--component", "python", "--prefix", prefix],
                   env=dict(os.environ, DESTDIR=dest), check=True, capture_output=True)
    found = [p for p in interpreter_path() if os.path.isfile(os.path.join(dest + p, "cab", "__init__.py"))]
    assert found, "the installed package is on no folder of the interpreter's sys.path"
    for f in ["__init__.py", "__init__.pyi", "py.typed"]:
        assert os.path.isfile(os.path.join(dest + found[0], "cab", f))
    imports_from(dest + found[0])


def test_the_debian_package_holds_it():
    if not shutil.which("dpkg-deb") or not shutil.which("dpkg-shlibdeps"):
        pytest.skip("needs dpkg-deb and dpkg-shlibdeps (Debian: dpkg-dev)")
    out = scratch("package")
    subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out],
                   check=True, capture_output=True)
    debs = [f for f in os.listdir(out) if f.startswith("python3-crossings-and-brackets_") and f.endswith(".deb")]
    assert len(debs) == 1, os.listdir(out)
    deb = os.path.join(out, debs[0])
    field = lambda name: subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True, check=True).stdout.strip()
    assert field("Package") == "python3-crossings-and-brackets"
    assert field("Section") == "python"
    depends = field("Depends")
    assert "python3-numpy" in depends and "python3 (>= 3." in depends and "libc6" in depends
    root = scratch("package/root")
    subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    files = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True, check=True).stdout
    assert "./usr/lib/python3/dist-packages/cab/__init__.pyi" in files
    assert "./usr/share/doc/python3-crossings-and-brackets/changelog.Debian.gz" in files
    assert "/usr/lib/python3/dist-packages" in interpreter_path()
    imports_from(root + "/usr/lib/python3/dist-packages")
    # lintian, where installed, finds nothing but the copyright file that waits for the
    # licence, as in the other packages.
    if shutil.which("lintian"):
        proc = subprocess.run(["lintian", "--allow-root", deb], capture_output=True, text=True)
        tags = [line for line in proc.stdout.splitlines() if line[:2] in ("E:", "W:")]
        assert all(line.endswith(" no-copyright-file") for line in tags), proc.stdout


def test_pip_install_from_the_source_tree_offline():
    work = scratch("pip")
    tree = os.path.join(work, "source")
    shutil.copytree(SOURCE, tree, ignore=shutil.ignore_patterns("build", ".git", "__pycache__", "*.egg-info"))
    venv = os.path.join(work, "venv")
    subprocess.run([PYTHON, "-m", "venv", "--system-site-packages", venv], check=True)
    proc = subprocess.run([os.path.join(venv, "bin", "pip"), "install", "--no-build-isolation", "--no-index", tree],
                          capture_output=True, text=True, env=dict(os.environ, PIP_NO_CACHE_DIR="1"))
    assert proc.returncode == 0, proc.stdout + proc.stderr
    env = dict(os.environ)
    env.pop("PYTHONPATH", None)
    check = CHECK + "; import importlib.metadata as m; assert m.version('crossings-and-brackets') == cab.__version__"
    proc = subprocess.run([os.path.join(venv, "bin", "python"), "-c", check], capture_output=True, text=True,
                          env=env, cwd=work)
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.startswith(venv), proc.stdout
