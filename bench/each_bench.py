"""The bracket programs' --each on a million 16-byte patterns, one a line, against one
process per pattern, the cost that --each saves; and nearest_crossing's --queries: what
a range job pays to read and check a whole input, and what each query answered adds,
the figures docs/scaling.md sizes a cluster with. Goals: a million patterns in under a
second for brackets_greedy and brackets_dp, under three for brackets_brute, on random
patterns over ( ) ? evenly and on patterns two-thirds wildcards. The per-process figure is the median over 300 processes."""
import random
import statistics
import subprocess
import time

from measure import data_file, peak_rss_mib, program, run_once

COUNT = 1000000
GOALS = {"brackets_greedy": 1.0, "brackets_dp": 1.0, "brackets_brute": 3.0}


def patterns(seed, weights):
    def make(f):
        rng = random.Random(seed)
        for _ in range(COUNT // 1000):
            f.write("".join("".join(rng.choices("()?", weights=weights, k=16)) + "\n" for _ in range(1000)).encode())
    return make


PATTERNS = [
    ("random ( ) ? evenly", "each-even.txt", patterns(1, [1, 1, 1])),
    ("mostly wildcards (2 in 3)", "each-wild.txt", patterns(2, [1, 1, 4])),
]


def per_process(path, pattern, runs=300):
    """Median wall seconds of one process completing one pattern."""
    for _ in range(20):  # caches and the loader warmed first
        subprocess.run([path], input=pattern, stdout=subprocess.DEVNULL, check=True)
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run([path], input=pattern, stdout=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def brackets():
    print(f"\n--each on {COUNT:,} 16-byte patterns, one a line (medians of 5 whole-process runs)")
    print(f"{'program':<16} {'case':<28} {'--each s':>9} {'patterns/s':>12} {'MiB':>6} {'goal s':>7} "
          f"{'process s':>10} {'ratio':>8}")
    for name in GOALS:
        path = program(name)
        single = per_process(path, b"(??)?)(()??)?)((")
        for title, file_name, make in PATTERNS:
            data = data_file(file_name, make)
            t = statistics.median(run_once(path, data, ["--each"])[0] for _ in range(5))
            mib = peak_rss_mib(path, data, ["--each"])
            goal = f"{GOALS[name]:.0f} {'met' if t < GOALS[name] else 'MISSED'}"
            print(f"{name:<16} {title:<28} {t:>9.3f} {COUNT / t:>12,.0f} {mib:>6.1f} {goal:>7} "
                  f"{single * COUNT:>10.0f} {single * COUNT / t:>7.0f}x")


def crossing_input(lines, queries):
    def make(f):
        rng = random.Random(lines + queries)
        f.write(f"{lines} {queries}\n".encode())
        for _ in range(lines + queries):
            a, b = rng.randint(-30000, 30000), rng.randint(-30000, 30000)
            f.write(f"{a or 1} {b} {rng.randint(-30000, 30000)}\n".encode())
    return make


def crossings():
    lines, queries = 1000000, 1000000
    data = data_file(f"ranges-{lines}-{queries}.txt", crossing_input(lines, queries))
    path = program("nearest_crossing")
    print(f"\nnearest_crossing --queries on {lines:,} lines and {queries:,} query records, one thread "
          f"(medians of 5 whole-process runs)")
    print(f"{'range':<28} {'s':>8} {'MiB':>6}")
    rows = {}
    for label, rng in [("none answered (1000001-)", f"{queries + 1}-"), ("10 answered (1-10)", "1-10"),
                       ("20 answered (1-20)", "1-20")]:
        args = ["--threads", "1", "--queries", rng]
        rows[label] = statistics.median(run_once(path, data, args)[0] for _ in range(5))
        print(f"{label:<28} {rows[label]:>8.3f} {peak_rss_mib(path, data, args):>6.1f}")
    fixed = rows["none answered (1000001-)"]
    each = (rows["20 answered (1-20)"] - rows["10 answered (1-10)"]) / 10
    print(f"per job, reading and checking everything: {fixed:.2f} s; per query answered on {lines:,} "
          f"lines: {each:.3f} s, {1 / each:.1f} queries/s per core")


def main():
    brackets()
    crossings()


if __name__ == "__main__":
    main()
