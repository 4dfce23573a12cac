"""nearest_crossing against the plain search (two full sorts per strip test) on the
inputs of the speed goals and on one input of each other kind that could hide a slow
corner: lines through one point against generic and axis-parallel queries, few
directions, one big family of parallel lines (with queries across it and along it),
near-ties at a lattice of many-line points a hair from the query, queries far from
every crossing, nearly parallel lines, axis-parallel queries on random lines, and two
lines with a million queries. Then the program on two threads against one, on a
million lines with twenty queries and on one query at lines through one point (time,
peak memory, and the speed-up that the two cores allow).

Inputs are generated once, from fixed seeds, into build/bench-data (BENCH_DATA), about
two minutes the first time; every input of the added kinds is checked against the input
contract as it is written. The program runs three times a round: the first of them comes
right after a plain run, and on a virtual machine whose host takes back free memory it
finds its fresh memory cold (see compare in measure.py); the table shows the median of
all the program's runs, and that of the first runs alone apart ("1st"). The plain search takes twenty to thirty seconds a query on a
million lines, so the number of runs is small (RUNS, default 3) and so are the query
counts on a million lines. One run of the table takes about nine minutes, nearly all of
it the plain search, and the two threads rows (at least fifteen rounds each, whatever
RUNS is) about ten more, so with RUNS=3 the whole benchmark takes about forty minutes on
the two shared cores; RUNS=1 about twenty-five."""
import math
import os
import random
import statistics
import subprocess
import time

from measure import compare, data_file, print_table, program

RUNS = int(os.environ.get("RUNS", "3"))
# ONLY=TEXT runs only the rows whose title holds TEXT (the ratio of the generic query to
# the axis-parallel one needs both, the threads rows "threads"), for a quick look at a
# few kinds of input.
ONLY = os.environ.get("ONLY", "")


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


def normal_form(t):
    """The triple divided by the gcd of its entries, first nonzero entry positive: two
    triples write the same line exactly when their normal forms are equal."""
    g = math.gcd(math.gcd(t[0], t[1]), t[2])
    key = tuple(x // g for x in t)
    return tuple(-x for x in key) if next(x for x in key if x) < 0 else key


def checked(lines, queries):
    """Stops the benchmark unless the input keeps the contract: 32-bit coefficients, no
    line written twice (proportional triples, or a = b = 0), (u, v) != (0, 0), and for
    each query a line not parallel to it. Lines not parallel to a query must also meet
    the strip's edges: |u*b - v*a| / |(u, v)| is held ten times above the program's 1e-9
    threshold, as it is anyway for |u|, |v| below 7*10^7 (|u*b - v*a| >= 1)."""
    limit = 2 ** 31 - 1
    seen = set()
    for t in lines:
        if not all(-limit - 1 <= x <= limit for x in t) or t[0] == t[1] == 0:
            raise ValueError(f"line {t} is out of range or no line")
        key = normal_form(t)
        if key in seen:
            raise ValueError(f"line {t} is written twice")
        seen.add(key)
    for u, v, w in queries:
        if not all(-limit - 1 <= x <= limit for x in (u, v, w)) or u == v == 0:
            raise ValueError(f"query {(u, v, w)} is out of range or no line")
        norm = math.hypot(u, v)
        crossing = [abs(u * b - v * a) for a, b, _ in lines if u * b != v * a]
        if not crossing:
            raise ValueError(f"query {(u, v, w)} is parallel to every line")
        if min(crossing) / norm < 1e-8:
            raise ValueError(f"a line is too nearly parallel to query {(u, v, w)}")
    return lines, queries


def write_checked(f, lines, queries):
    write_instance(f, *checked(lines, queries))


def through_one_point():
    # Every line passes through (0, 1000): a*x + b*(y - 1000) = 0 with (a, b) primitive and
    # no two directions alike.
    rng = random.Random(4)
    dirs = [(1, 0)] + [(a, b) for b in range(1, 33) for a in range(-32767, 32768) if math.gcd(a, b) == 1]
    rng.shuffle(dirs)
    return [(a, b, -1000 * b) for a, b in dirs[:1000000]]


def concurrent(f):
    # Both queries lie at distance 1000 from the common point, so the bisection ends there
    # and about half of its steps answer "no".
    write_instance(f, through_one_point(), [(0, 1, 0), (3, 4, 1000)])


def concurrent_queries(queries):
    # The same lines against other queries: the generic ones are not parallel to an axis
    # and lie at distances from the common point that are not round numbers (495.456... for
    # (17, -29, 12345), 417.582... for (-1234, 567, 89)).
    def make(f):
        write_checked(f, through_one_point(), queries)
    return make


def distinct_offsets(rng, count, r):
    """count distinct offsets in [-r, r]."""
    offsets = set()
    while len(offsets) < count:
        offsets.add(rng.randint(-r, r))
    return sorted(offsets, key=lambda _: rng.random())


def few_directions(f):
    # 1e6 lines in 8 primitive directions, 125,000 distinct offsets each: every line has
    # 124,999 parallel lines, and the crossings form a few huge grids. Random queries.
    rng = random.Random(7)
    dirs = [(1, 0), (0, 1), (1, 1), (1, -1), (2, 1), (1, -3), (5, 7), (-4, 9)]
    lines = []
    for a, b in dirs:
        lines += [(a, b, c) for c in distinct_offsets(rng, 125000, 2 ** 31 - 1)]
    rng.shuffle(lines)
    write_checked(f, lines, [(137, -421, 59)])


def parallel_family(queries):
    # 999,000 lines in direction (3, 7) with distinct offsets, and 1,000 random lines
    # (none of them in that direction). Queries along the family see only the 1,000
    # random lines in the strip and 999,000 in the parallel part; queries across it see
    # a million lines whose keys are spread in one comb.
    def make(f):
        rng = random.Random(8)
        lines = [(3, 7, c) for c in distinct_offsets(rng, 999000, 2 ** 31 - 1)]
        while len(lines) < 1000000:
            t = (rng.randint(-32767, 32767), rng.randint(-32767, 32767), rng.randint(-32767, 32767))
            if 3 * t[1] != 7 * t[0]:
                lines.append(t)
        rng.shuffle(lines)
        write_checked(f, lines, queries)
    return make


def near_ties(f):
    # Lattice points P_k = (X + 2k, X + 2k), X = 10^7, k < 85, each carrying about 11,800
    # lines whose normals (a, b) are primitive with a, b >= 1 and a + b <= 200. The query
    # (10^9 + 1)x - 10^9 y - (X + 85) = 0 passes between the points: u*x + v*y + w is
    # 2k - 85 at P_k, odd, so the nearest points, k = 42 and 43, are exactly tied at
    # 1/|(u, v)| = 7.1e-10 (less than the bisection's last step, 8.7e-10), and the next
    # ones are 2.1e-9 and 3.5e-9 away. Every line crosses the query line within 45
    # degrees of its normal, so lines of two points cross at least 1.4 from it; the
    # crossings near the query are the lattice points, each of ~11,800 lines. Their keys
    # are about 10^7, where a double's step is 1.9e-9: on edges within about 10^-7 of a
    # point, the keys of its ~11,800 lines fall on about a hundred doubles, so they tie
    # or swap by rounding, and in the last ten or so steps of the bisection whether the
    # two edge orders differ is decided by close calls between rounded keys. (The answer
    # is P_0, 6.0e-8 away, whose lines come first in key order.)
    rng = random.Random(9)
    x0, points = 10 ** 7, 85
    dirs = [(a, s - a) for s in range(2, 201) for a in range(1, s) if math.gcd(a, s - a) == 1]
    lines = []
    for k in range(points):
        p = x0 + 2 * k
        lines += [(a, b, -(a + b) * p) for a, b in dirs]
    rng.shuffle(lines)
    write_checked(f, lines[:1000000], [(10 ** 9 + 1, -10 ** 9, -(x0 + points))])


def far_queries(f):
    # 1e6 distinct lines with |a|, |b| <= 30 and |c| <= 1800. A crossing is
    # ((b1*c2 - b2*c1) / det, (a2*c1 - a1*c2) / det) with |det| >= 1, so every crossing
    # lies within |x|, |y| <= 108,000 of the origin. (3, 4, 2147483000) is 4.3e8 from the
    # origin, inside the bisection's range (up to 10^9), so its answer is the crossing
    # nearest to it, 4.3e8 away; (1, 1, 2147483647) is 1.5e9 away, beyond that range: the
    # strip never holds a crossing and the answer comes from the lines parallel to it.
    rng = random.Random(10)
    seen, lines = set(), []
    while len(lines) < 1000000:
        t = (rng.randint(-30, 30), rng.randint(-30, 30), rng.randint(-1800, 1800))
        if t[0] == t[1] == 0:
            continue
        key = normal_form(t)
        if key not in seen:
            seen.add(key)
            lines.append(t)
    write_checked(f, lines, [(3, 4, 2147483000), (1, 1, 2147483647)])


def nearly_parallel(f):
    # 1e6 lines whose normals lie within 1e-3 radians of (1, 2): a, b about 10^6 and
    # 2*10^6, each through a point of the box |x|, |y| <= 300. Lines through two
    # different points cross mostly 10^5 and more from the box, lines through one point
    # (about three lines a point) at it; the keys on the edges differ little. The query
    # crosses them at a wide angle.
    rng = random.Random(11)
    seen, lines = set(), []
    while len(lines) < 1000000:
        a, b = 1000000 + rng.randint(-1000, 1000), 2000000 + rng.randint(-1000, 1000)
        t = (a, b, -(a * rng.randint(-300, 300) + b * rng.randint(-300, 300)))
        key = normal_form(t)
        if key not in seen:
            seen.add(key)
            lines.append(t)
    write_checked(f, lines, [(-2371, 1723, 4567)])


def axis_queries(f):
    # The lines of "1e6 lines |coef|<=32767" (same seed), queries parallel to each axis:
    # v = 0 takes keys as y-coordinates, u = 0 as x-coordinates, with one term exact.
    rng = random.Random(1)
    write_checked(f, random_lines(rng, 1000000, 32767), [(0, 5, 777), (3, 0, -12345)])


def two_lines(f):
    # Two perpendicular lines: every query crosses one of them; a million queries, so the
    # cost per query (reading, the frame, sixty steps on two lines, printing) is all.
    rng = random.Random(12)
    write_checked(f, [(1, 0, 0), (0, 1, 0)], random_queries(rng, 1000000, 32767))


GENERIC, AXIS = (17, -29, 12345), (0, 1, 0)
CONCURRENT_GENERIC = ("1e6 through one point, 1 generic query", "nc-concurrent-generic-1e6x1.in",
                      concurrent_queries([GENERIC]))
CONCURRENT_AXIS = ("1e6 through one point, 1 query (0,1,0)", "nc-concurrent-axis-1e6x1.in",
                   concurrent_queries([AXIS]))

CASES = [
    ("1e6 lines |coef|<=32767, 1 query", "nc-uniform-1e6.in", uniform(1000000, 1, 1)),
    ("1e5 lines, 10 queries", "nc-uniform-1e5x10.in", uniform(100000, 10, 2)),
    ("tie-heavy 1e6 lines |coef|<=1000, 1 query", "nc-ties-1e6.in", tie_heavy),
    ("1e6 lines through one point, 2 queries", "nc-concurrent-1e6.in", concurrent),
    ("20 lines, 100,000 queries", "nc-small-20x1e5.in", uniform(20, 100000, 5)),
    ("1e6 through one point, 2 generic queries", "nc-concurrent-generic-1e6x2.in",
     concurrent_queries([GENERIC, (-1234, 567, 89)])),
    CONCURRENT_GENERIC,
    CONCURRENT_AXIS,
    ("1e6 lines in 8 directions, 1 query", "nc-directions-1e6.in", few_directions),
    ("999,000 parallel + 1,000, 2 queries along", "nc-parallel-along-1e6x2.in",
     parallel_family([(3, 7, 12345), (-6, -14, 99)])),
    ("999,000 parallel + 1,000, 1 query across", "nc-parallel-across-1e6.in", parallel_family([(137, -421, 59)])),
    ("near-ties: 85 points x 11,800 lines, 1 query", "nc-near-ties-1e6.in", near_ties),
    ("1e6 lines, 2 queries far from crossings", "nc-far-box-1e6x2.in", far_queries),
    ("1e6 nearly parallel lines, 1 query", "nc-nearly-parallel-1e6.in", nearly_parallel),
    ("1e6 lines |coef|<=32767, 2 axis queries", "nc-axis-1e6x2.in", axis_queries),
    ("2 lines, 1,000,000 queries", "nc-two-lines-1e6.in", two_lines),
]


def threads_row(title, path, runs):
    """Median seconds and peak MiB of nearest_crossing --threads 1 and --threads 2 on one
    input, printed under the title. The two alternate run by run, so that a machine that
    slows down for a while slows both; the runs are short, and on a shared machine one
    core may run slower than the other for seconds at a time, so there are at least
    fifteen of each.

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
    print(f"\nnearest_crossing, {title}: --threads 2 against --threads 1")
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
        if ONLY in title:
            rows.append(compare(title, data_file(name, make), "nearest_crossing", "nearest_crossing_plain", RUNS,
                                fast_runs=3))
    if rows:
        print_table("nearest_crossing", "nearest_crossing", "nearest_crossing_plain", rows)
    fast = {r["case"]: r["fast_s"] for r in rows}
    if CONCURRENT_GENERIC[0] in fast and CONCURRENT_AXIS[0] in fast:
        generic, axis = fast[CONCURRENT_GENERIC[0]], fast[CONCURRENT_AXIS[0]]
        print(f"1e6 lines through one point, one query: generic {GENERIC} / axis-parallel {AXIS}: "
              f"{generic / axis:.2f}x the time")
    if ONLY in "threads":
        threads_row("1e6 lines and 20 queries", data_file("nc-uniform-1e6x20.in", uniform(1000000, 20, 6)), RUNS)
        threads_row("1e6 lines through one point, 1 generic query", data_file(*CONCURRENT_GENERIC[1:]), RUNS)
    print(f"runs per program and case: {RUNS}; total time {time.perf_counter() - start:.0f} s")


if __name__ == "__main__":
    main()
