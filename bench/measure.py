"""Shared benchmark driver: runs programs alternately on the same input file, several
times each, and prints median wall time, peak resident memory and the speed ratio."""
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.environ.get("BENCH_BIN", os.path.join(ROOT, "build", "release"))
DATA = os.environ.get("BENCH_DATA", os.path.join(ROOT, "build", "bench-data"))


def program(name):
    path = os.path.join(BIN, name)
    if not os.path.exists(path):
        sys.exit(f"{path} is missing: build first with cmake --workflow --preset release")
    return path


def data_file(name, make):
    """Returns the path of a generated input, writing it with make(file) once."""
    os.makedirs(DATA, exist_ok=True)
    path = os.path.join(DATA, name)
    if not os.path.exists(path):
        with open(path + ".tmp", "wb") as f:
            make(f)
        os.replace(path + ".tmp", path)
    return path


def run_once(path, input_path):
    """Wall seconds, peak RSS in MiB and the output of one whole process."""
    with open(input_path, "rb") as inp:
        start = time.perf_counter()
        proc = subprocess.Popen([path], stdin=inp, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = proc.communicate()
        elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"{path} < {input_path} failed with status {proc.returncode}: {err.decode()}")
    return elapsed, out


def peak_rss_mib(path, input_path):
    """Peak resident set of one run, measured by a separate run under wait4."""
    with open(input_path, "rb") as inp:
        pid = os.fork()
        if pid == 0:
            os.dup2(inp.fileno(), 0)
            devnull = os.open(os.devnull, os.O_WRONLY)
            os.dup2(devnull, 1)
            os.execv(path, [path])
        _, _, usage = os.wait4(pid, 0)
    return usage.ru_maxrss / 1024.0


def compare(title, input_path, fast, plain, runs=5):
    """Times fast and plain alternately on one input; checks their outputs are equal."""
    times = {fast: [], plain: []}
    outputs = {}
    for _ in range(runs):
        for name in (fast, plain):
            t, out = run_once(program(name), input_path)
            times[name].append(t)
            if name in outputs and outputs[name] != out:
                sys.exit(f"{name} gave different outputs on {input_path}")
            outputs[name] = out
    same = outputs[fast] == outputs[plain]
    row = {
        "case": title,
        "fast_s": statistics.median(times[fast]),
        "plain_s": statistics.median(times[plain]),
        "fast_mib": peak_rss_mib(program(fast), input_path),
        "plain_mib": peak_rss_mib(program(plain), input_path),
        "same": same,
    }
    row["ratio"] = row["plain_s"] / row["fast_s"] if row["fast_s"] > 0 else float("inf")
    if not same:
        sys.exit(f"{fast} and {plain} disagree on {input_path}")
    return row


def print_table(heading, fast, plain, rows):
    print(f"\n{heading}: {fast} against {plain} (medians of whole-process runs)")
    print(f"{'case':<44} {'fast s':>9} {'plain s':>9} {'ratio':>8} {'fast MiB':>9} {'plain MiB':>10} output")
    for r in rows:
        print(f"{r['case']:<44} {r['fast_s']:>9.4f} {r['plain_s']:>9.4f} {r['ratio']:>7.1f}x "
              f"{r['fast_mib']:>9.1f} {r['plain_mib']:>10.1f} {'identical' if r['same'] else 'DIFFERENT'}")
    sys.stdout.flush()
