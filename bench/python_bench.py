"""The Python module cab against the programs, side by side in one run (the module from
the python preset's build, build/python, and that build's programs):

- the three completers over a list of a million 16-byte patterns (and the same patterns
  as one buffer with offsets) against the whole process `brackets_* --each` on them as
  a file, one a line; goal: the list within 1.5 times the process;
- a million lines with 20 queries from NumPy arrays (LineSet and answer, on one thread
  and on every processor) against the whole process `nearest_crossing` on the same
  input as text (--threads 1, and its default); goal: at most the process's time;
- a million single-pattern calls against one process per pattern (the process's median
  over 300 runs, times a million); goal: at least 100 times faster.

Medians over ROUNDS rounds (default 5), module and program alternately. Runs under
Debian's /usr/bin/python3, whose NumPy the module is built for."""
import os
import random
import statistics
import subprocess
import sys
import time

try:
    import numpy as np
except ImportError:
    if os.path.exists("/usr/bin/python3") and sys.executable != "/usr/bin/python3":
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
    raise

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
BUILD = os.environ.get("BENCH_PYTHON_BUILD", os.path.join(ROOT, "build", "python"))
os.environ.setdefault("BENCH_BIN", BUILD)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(BUILD, "python"))
from measure import data_file, program, run_once  # noqa: E402

try:
    import cab  # noqa: E402
except ImportError:
    print(f"python: skipped, no module cab in {BUILD}/python (build it with cmake --workflow --preset python)")
    sys.exit(0)

ROUNDS = int(os.environ.get("ROUNDS", "5"))
COUNT = 1000000
CORES = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()


def timed(f):
    start = time.perf_counter()
    result = f()
    return time.perf_counter() - start, result


def row(title, ours, theirs, goal, higher=False):
    a, b = statistics.median(ours), statistics.median(theirs)
    ratio = b / a if higher else a / b
    met = ratio >= goal if higher else ratio <= goal
    sign = ">=" if higher else "<="
    print(f"| {title} | {a:.4f} | {b:.4f} | {ratio:.3g} | {sign} {goal:g} {'met' if met else 'MISSED'} |", flush=True)


def patterns_file(f):
    rng = random.Random(1)
    for _ in range(COUNT // 1000):
        f.write("".join("".join(rng.choices("()?", k=16)) + "\n" for _ in range(1000)).encode())


def completers():
    path = data_file("python-patterns.txt", patterns_file)
    with open(path, "rb") as f:
        text = f.read()
    patterns = text.split()
    data = b"".join(patterns)
    offsets = np.arange(0, 16 * len(patterns) + 1, 16, dtype=np.int64)
    for name, complete in [("brackets_greedy", cab.complete_greedy), ("brackets_dp", cab.complete_dp),
                           ("brackets_brute", cab.complete_brute)]:
        exe = program(name)
        ours, fast, theirs = [], [], []
        want = None
        for _ in range(ROUNDS):
            t, out = run_once(exe, path, ["--each"])
            theirs.append(t)
            want = want or out
            t, got = timed(lambda: complete(patterns))
            ours.append(t)
            t, buf = timed(lambda: complete(data, offsets))
            fast.append(t)
        assert b"\n".join(got) + b"\n" == want, name
        assert buf == b"".join(got), name
        row(f"`{name.split('_')[1]}`: a list of 1e6 patterns vs `{name} --each`", ours, theirs, 1.5)
        row(f"`{name.split('_')[1]}`: one buffer with offsets vs `{name} --each`", fast, theirs, 1.5)


def lines_file(f):
    rng = random.Random(2)
    r = 32767
    f.write(f"{COUNT} 20\n".encode())
    for _ in range(COUNT // 1000):
        f.write("".join(f"{rng.randint(-r, r)} {rng.randint(-r, r)} {rng.randint(-r, r)}\n"
                        for _ in range(1000)).encode())
    for _ in range(20):
        f.write(f"{rng.randint(-r, r)} {rng.randint(-r, r)} {rng.randint(-r, r)}\n".encode())


def crossings():
    path = data_file("python-lines.txt", lines_file)
    with open(path, "rb") as f:
        numbers = np.array(f.read().split(), dtype=np.int64)
    lines = numbers[2:2 + 3 * COUNT].reshape(-1, 3).astype(np.int32)
    queries = numbers[2 + 3 * COUNT:].reshape(-1, 3).astype(np.int32)
    exe = program("nearest_crossing")
    for threads, args, label in [(1, ["--threads", "1"], "one thread"), (None, [], f"all {CORES} processors")]:
        ours, theirs = [], []
        for _ in range(ROUNDS):
            t, out = run_once(exe, path, args)
            theirs.append(t)
            t, d = timed(lambda: cab.LineSet(lines).answer(queries, threads=threads))
            ours.append(t)
        assert "".join(cab.format_distance(x) + "\n" for x in d).encode() == out
        row(f"1e6 lines, 20 queries, {label}: LineSet + answer vs `nearest_crossing`", ours, theirs, 1.0)


def single_calls():
    exe = program("brackets_greedy")
    pattern = b"(?)??(()?)??)(?("
    for _ in range(20):
        subprocess.run([exe], input=pattern, stdout=subprocess.DEVNULL, check=True)
    per = []
    for _ in range(300):
        start = time.perf_counter()
        subprocess.run([exe], input=pattern, stdout=subprocess.DEVNULL, check=True)
        per.append(time.perf_counter() - start)
    patterns = [bytes(random.Random(3).choices(b"()?", k=16)) for _ in range(1000)] * (COUNT // 1000)
    complete = cab.complete_greedy
    ours = []
    for _ in range(ROUNDS):
        t, _ = timed(lambda: [complete(p) for p in patterns])
        ours.append(t)
    row("1e6 single-pattern `complete_greedy` calls vs 1e6 processes (300 timed)", ours,
        [statistics.median(per) * COUNT], 100, higher=True)


def main():
    print(f"Python module against the programs: medians of {ROUNDS} rounds, seconds, on {CORES} processors "
          f"({os.cpu_count()} on the machine)\n")
    print("| what | module s | program s | ratio | goal |")
    print("|---|---|---|---|---|")
    completers()
    crossings()
    single_calls()


if __name__ == "__main__":
    main()
