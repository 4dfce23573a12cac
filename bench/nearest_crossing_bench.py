"""nearest_crossing against the plain search (two full sorts per strip test) on the
inputs of the speed goals, then the program on two threads against one on a million lines
with twenty queries (time, peak memory, and the speed-up that the two cores allow).
Inputs are generated once, from fixed seeds, into build/bench-data. The plain search
takes about a minute a query on a million lines, so the number of runs is small (RUNS,
default 3); the whole benchmark takes a while."""
import math
import os
import random
import statistics
import subprocess
import time

from measure import compare, data_file, print_table, program

RUNS = int(os.environ.get("RUNS", "3"))


def write_instance(f, lines, queries):
    f.write(f"{len(lines)} {len(queries)}\n".encode())
    f.write("".join(f"{a} {b} {c}\n" for a, b, c in lines).encode())
    f.write("".join(f"{u} {v} {w}\n" for u, v, w in queries).encode())


def random_lines(rng, count, r):
    return [(rng.randint(-r, r), rng.randint(-r, r), rng.randint(-r, r)) for _ in range(count)]


def random_queries(rng, count, r):
    queries = []
    while len(queries) < count:
        u, v, w = rng.randint(-r, r), rng.randint(-r, r), rng.randint(-r, r)
        if u or v:
            queries.append((u, v, w))
    return queries


def uniform(n, q, seed):
    def make(f):
        rng = random.Random(seed)
        write_instance(f, random_lines(rng, n, 32767), random_queries(rng, q, 32767))
    return make


def tie_heavy(f):
    # Small coefficients: many lines meet the query line (and each other) at the same
    # points, so keys tie often. Proportional triples are dropped (the input contract).
    rng = random.Random(3)
    seen, lines = set(), []
    while len(lines) < 1000000:
        t = (rng.randint(-1000, 1000), rng.randint(-1000, 1000), rng.randint(-1000, 1000))
        g = math.gcd(math.gcd(t[0], t[1]), t[2])
        if g == 0:
            continue
        key = tuple(x // g for x in t)
        if next(x for x in key if x) < 0:
            key = tuple(-x for x in key)
        if key not in seen:
            seen.add(key)
            lines.append(t)
    write_instance(f, lines, [(137, -421, 59)])


def concurrent(f):
    # Every line passes through (0, 1000): a*x + b*(y - 1000) = 0 with (a, b) primitive and
    # no two directions alike. Both queries lie at distance 1000 from that point, so the
    # bisection ends there and about half of its steps answer "no".
    rng = random.Random(4)
    dirs = [(1, 0)] + [(a, b) for b in range(1, 33) for a in range(-32767, 32768) if math.gcd(a, b) == 1]
    rng.shuffle(dirs)
    lines = [(a, b, -1000 * b) for a, b in dirs[:1000000]]
    write_instance(f, lines, [(0, 1, 0), (3, 4, 1000)])


CASES = [
    ("1e6 lines |coef|<=32767, 1 query", "nc-uniform-1e6.in", uniform(1000000, 1, 1)),
    ("1e5 lines, 10 queries", "nc-uniform-1e5x10.in", uniform(100000, 10, 2)),
    ("tie-heavy 1e6 lines |coef|<=1000, 1 query", "nc-ties-1e6.in", tie_heavy),
    ("1e6 lines through one point, 2 queries", "nc-concurrent-1e6.in", concurrent),
    ("20 lines, 100,000 queries", "nc-small-20x1e5.in", uniform(20, 100000, 5)),
]


def threads_row(path, runs):
    """Median seconds and peak MiB of nearest_crossing --threads 1 and --threads 2. The
    two alternate run by run, so that a machine that slows down for a while slows both;
    the runs are short, and on a shared machine one core may run slower than the other
    for seconds at a time, so there are at least fifteen of each.

    Two unequal cores cap the speed-up: two threads do the work at the sum of the two
    cores' rates, not at twice the rate of the core the one-thread run found. So each
    round also times --threads 1 held to each core in turn (where the system allows it),
    and the row prints the speed-up such cores allow, the one-thread median times the
    sum of the pinned rates, beside the one measured."""
    runs = max(runs, 15)
    cores = sorted(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else []
    pinned = cores[:2] if len(cores) >= 2 else []
    times, outs = {1: [], 2: []}, {1: set(), 2: set()}
    alone = {c: [] for c in pinned}

    def timed(threads, core=None):
        cmd = [program("nearest_crossing"), "--threads", str(threads)]
        pin = (lambda: os.sched_setaffinity(0, {core})) if core is not None else None
        with open(path, "rb") as inp:
            start = time.perf_counter()
            out = subprocess.run(cmd, stdin=inp, stdout=subprocess.PIPE, check=True, preexec_fn=pin).stdout
            return time.perf_counter() - start, out

    for _ in range(runs):
        for threads in (1, 2):
            t, out = timed(threads)
            times[threads].append(t)
            outs[threads].add(out)
        for core in pinned:
            alone[core].append(timed(1, core)[0])
    result = {}
    for threads in (1, 2):
        cmd = [program("nearest_crossing"), "--threads", str(threads)]
        with open(path, "rb") as inp:
            peak = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdin=inp, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, check=True).stderr.split()[-1]
        result[threads] = (statistics.median(times[threads]), int(peak) / 1024.0, outs[threads])
    same = result[1][2] == result[2][2] and len(result[1][2]) == 1
    print("\nnearest_crossing, 1e6 lines and 20 queries: --threads 2 against --threads 1")
    print(f"{'threads':>8} {'median s':>9} {'peak MiB':>9}")
    for threads in (1, 2):
        print(f"{threads:>8} {result[threads][0]:>9.3f} {result[threads][1]:>9.1f}")
    print(f"speed-up {result[1][0] / result[2][0]:.2f}x; outputs {'identical' if same else 'DIFFERENT'}")
    if pinned:
        medians = [statistics.median(alone[c]) for c in pinned]
        allowed = result[1][0] * sum(1 / m for m in medians)
        each = ", ".join(f"cpu{c} {m:.3f} s" for c, m in zip(pinned, medians))
        print(f"--threads 1 held to one core: {each}; such cores allow {allowed:.2f}x")


def main():
    start = time.perf_counter()
    rows = []
    for title, name, make in CASES:
        rows.append(compare(title, data_file(name, make), "nearest_crossing", "nearest_crossing_plain", RUNS))
    print_table("nearest_crossing", "nearest_crossing", "nearest_crossing_plain", rows)
    threads_row(data_file("nc-uniform-1e6x20.in", uniform(1000000, 20, 6)), RUNS)
    print(f"runs per program and case: {RUNS}; total time {time.perf_counter() - start:.0f} s")


if __name__ == "__main__":
    main()
