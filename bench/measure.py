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


def run_once(path, input_path, args=()):
    """Wall seconds and the output of one whole process."""
    with open(input_path, "rb") as inp:
        start = time.perf_counter()
        proc = subprocess.Popen([path, *args], stdin=inp, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = proc.communicate()
        elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"{path} < {input_path} failed with status {proc.returncode}: {err.decode()}")
    return elapsed, out


def peak_rss_mib(path, input_path, args=()):
    """Peak resident set of one run. A child forked from this interpreter would keep the
    interpreter's own peak (10 MiB and more) in its count across exec, hiding any smaller
    peak, so the run is started by GNU time (Debian package time), a process of about
    1 MiB. Without it, falls back to a fork from here with a warning."""
    if not os.path.exists("/usr/bin/time"):
        print("warning: /usr/bin/time is missing; peaks below ~10 MiB are overstated", file=sys.stderr)
        with open(input_path, "rb") as inp:
            pid = os.fork()
            if pid == 0:
                os.dup2(inp.fileno(), 0)
                os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
                os.execv(path, [path, *args])
            _, _, usage = os.wait4(pid, 0)
        return usage.ru_maxrss / 1024.0
    with open(input_path, "rb") as inp:
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", path, *args], stdin=inp,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if proc.returncode != 0:
        sys.exit(f"{path} < {input_path} failed with status {proc.returncode}: {proc.stderr.decode()}")
    return int(proc.stderr.split()[-1]) / 1024.0


def compare(title, input_path, fast, plain, runs=5, reference=None, fast_runs=1):
    """Times fast and plain alternately on one input; checks their outputs are equal.
    With reference (a command on PATH, e.g. cat), times it in the same rounds too, as
    row["ref_s"]. The fast program (and the reference) run fast_runs times a round: a
    run of a few milliseconds varies with what else the machine does, and more of them
    steady the median at little cost beside the plain version's.

    row["first_s"] is the median of the first fast run of each round alone, each after a
    plain run of seconds. On virtual machines whose host takes back memory that stays
    free for a second or two, such a run finds all of its fresh memory cold, and pays
    up to about a millisecond a MiB for it: a cost of the machine's state more than of
    the program, shown apart from the median of all the fast runs."""
    times = {fast: [], plain: []}
    first_times = []
    ref_times = []
    outputs = {}
    for _ in range(runs):
        for name in (fast, plain):
            for k in range(1 if name == plain else fast_runs):
                t, out = run_once(program(name), input_path)
                times[name].append(t)
                if name == fast and k == 0:
                    first_times.append(t)
                if name in outputs and outputs[name] != out:
                    sys.exit(f"{name} gave different outputs on {input_path}")
                outputs[name] = out
            if reference and name == fast:
                for _ in range(fast_runs):
                    ref_times.append(run_once(reference, input_path)[0])
    same = outputs[fast] == outputs[plain]
    row = {
        "case": title,
        "fast_s": statistics.median(times[fast]),
        "first_s": statistics.median(first_times),
        "plain_s": statistics.median(times[plain]),
        "fast_mib": peak_rss_mib(program(fast), input_path),
        "plain_mib": peak_rss_mib(program(plain), input_path),
        "same": same,
    }
    if reference:
        row["ref_s"] = statistics.median(ref_times)
    row["runs_per_round"] = fast_runs
    row["ratio"] = row["plain_s"] / row["fast_s"] if row["fast_s"] > 0 else float("inf")
    if not same:
        sys.exit(f"{fast} and {plain} disagree on {input_path}")
    return row


def measure_alone(title, input_path, fast, runs=5):
    """Times fast alone, for inputs the plain version cannot take; a row of print_table
    whose plain figures are missing."""
    times = [run_once(program(fast), input_path)[0] for _ in range(runs)]
    return {
        "case": title,
        "fast_s": statistics.median(times),
        "plain_s": None,
        "fast_mib": peak_rss_mib(program(fast), input_path),
        "plain_mib": None,
        "same": None,
        "ratio": None,
    }


def print_table(heading, fast, plain, rows):
    def cell(value, form, width):
        return f"{'-':>{width}}" if value is None else f"{value:>{width}{form}}"

    # The first fast runs of the rounds, where they are not all the fast runs.
    firsts = any(r.get("first_s") is not None and r.get("runs_per_round", 1) > 1 for r in rows)
    print(f"\n{heading}: {fast} against {plain} (medians of whole-process runs)")
    print(f"{'case':<44} {'fast s':>9} {'plain s':>9} {'ratio':>8} {'fast MiB':>9} {'plain MiB':>10} output"
          + (f" {'1st s':>9} {'1st ratio':>9}" if firsts else ""))
    for r in rows:
        ratio = f"{'-':>8}" if r["ratio"] is None else f"{r['ratio']:>7.1f}x"
        same = "not compared" if r["same"] is None else "identical" if r["same"] else "DIFFERENT"
        line = (f"{r['case']:<44} {r['fast_s']:>9.4f} {cell(r['plain_s'], '.4f', 9)} {ratio} "
                f"{r['fast_mib']:>9.1f} {cell(r['plain_mib'], '.1f', 10)} {same:<9}")
        if firsts and r.get("first_s") is not None and r["plain_s"] is not None:
            line += f" {r['first_s']:>9.4f} {r['plain_s'] / r['first_s']:>8.1f}x"
        print(line)
    sys.stdout.flush()
