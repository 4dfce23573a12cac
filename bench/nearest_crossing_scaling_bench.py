"""nearest_crossing on 1, 2, 4, 8 and all cores: for each kind of input, the program
with its default thread count held by taskset to the first C cores of this process's
affinity, against --threads 1 on one core. Prints time (median of RUNS whole runs, default
3, each C's runs alternating with the others' so that a machine that slows down for a
while slows every column), speed-up, and peak resident memory; then --threads 4C against
--threads C on all cores (oversubscribed), and whether every run gave the same bytes.

On a machine shared with other work the figures move by ten per cent and more from run
to run; the spread of each cell (lowest and highest time against the median) is shown
with SPREAD=1. Under each row, the goals that it misses, if any: the speed-up asked
for on each C, never slower than one thread, peak memory at most twice one thread's,
--threads 4C at least 0.8 times as fast as the default, and for the cheapest queries one
thread within ten times a run that only reads and checks every record (--queries past
the last). CORES=0-7 picks the cores (default: all this process may use); ONLY=TEXT
runs only the rows whose title holds TEXT. Inputs are generated once into build/bench-data
(BENCH_DATA), from fixed seeds."""
import os
import random
import statistics
import subprocess
import sys
import time

from measure import data_file, program
import nearest_crossing_bench as nc

RUNS = int(os.environ.get("RUNS", "3"))
ONLY = os.environ.get("ONLY", "")
SPREAD = os.environ.get("SPREAD", "") == "1"


def parse_cores(text):
    cores = []
    for part in text.split(","):
        lo, _, hi = part.partition("-")
        cores += range(int(lo), int(hi or lo) + 1)
    return cores


CORES = parse_cores(os.environ["CORES"]) if os.environ.get("CORES") else sorted(os.sched_getaffinity(0))
COUNTS = [c for c in (1, 2, 4, 8) if c < len(CORES)] + [len(CORES)]

def cheap(c):
    return 0.5 * min(c, 8)


# Each kind of input with the speed-up its goal asks for on C cores, and whether its
# one-thread run must stay within ten times a run that only reads and checks the records.
CASES = [
    ("2 lines, 1,000,000 queries", "nc-two-lines-1e6.in", nc.two_lines, cheap, True),
    ("20 lines, 100,000 queries", "nc-small-20x1e5.in", nc.uniform(20, 100000, 5), cheap, True),
    ("100 lines, 1,000,000 queries", "nc-uniform-100x1e6.in", nc.uniform(100, 1000000, 13), lambda c: 0.7 * c, False),
    ("1,000 lines, 100,000 queries", "nc-uniform-1000x1e5.in", nc.uniform(1000, 100000, 14), lambda c: 0.8 * c, False),
    ("1e6 lines, 20 queries", "nc-uniform-1e6x20.in", nc.uniform(1000000, 20, 6),
     lambda c: 0.6 * c if c <= 8 else 7, False),
    ("1e6 through one point, 1 generic query",) + nc.CONCURRENT_GENERIC[1:] + (lambda c: 0.5 * min(c, 8), False),
    ("1e6 lines, 1 query", "nc-uniform-1e6.in", nc.uniform(1000000, 1, 1), lambda c: 2.5 if c >= 8 else 1, False),
]


def run(path, cores, args):
    """Wall seconds, peak MiB and the output of one run held to cores, through GNU time."""
    cmd = ["taskset", "-c", ",".join(map(str, cores)), "/usr/bin/time", "-f", "%M", program("nearest_crossing"), *args]
    with open(path, "rb") as inp:
        start = time.perf_counter()
        proc = subprocess.run(cmd, stdin=inp, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"nearest_crossing {' '.join(args)} < {path} failed: {proc.stderr.decode()}")
    return elapsed, int(proc.stderr.split()[-1]) / 1024.0, proc.stdout


def cell(times):
    m = statistics.median(times)
    return m, (min(times) / m, max(times) / m)


def row(title, path, need, reading):
    cols = [("1", CORES[:1], ["--threads", "1"])] + [(f"C{c}", CORES[:c], []) for c in COUNTS]
    full = len(CORES)
    cols.append(("4C", CORES, ["--threads", str(4 * full)]))
    times = {k: [] for k, _, _ in cols}
    peaks = {k: 0.0 for k, _, _ in cols}
    outs = set()
    for _ in range(RUNS):
        for key, cores, args in cols:
            t, peak, out = run(path, cores, args)
            times[key].append(t)
            peaks[key] = max(peaks[key], peak)
            outs.add(out)
    base = statistics.median(times["1"])
    cells = []
    for c in COUNTS:
        m, (lo, hi) = cell(times[f"C{c}"])
        text = f"{m:7.3f} {base / m:5.1f}x {peaks[f'C{c}']:6.0f}"
        if SPREAD:
            text += f" ({lo:.2f}-{hi:.2f})"
        cells.append(text)
    over = statistics.median(times[f"C{full}"]) / statistics.median(times["4C"])
    print(f"{title:<40} {base:7.3f} {peaks['1']:5.0f} | " + " | ".join(cells)
          + f" | {over:4.2f} {'same' if len(outs) == 1 else 'DIFFERENT'}")
    # Differences within the noise of one median (a few per cent) are not counted.
    misses = []
    for c in COUNTS:
        up = base / statistics.median(times[f"C{c}"])
        if up < 0.98 * need(c):
            misses.append(f"{up:.2f}x on {c} (goal {need(c):.1f}x)")
        if up < 0.97:
            misses.append(f"slower than one thread on {c} ({up:.2f}x)")
        if peaks[f"C{c}"] > 2 * peaks["1"]:
            misses.append(f"{peaks[f'C{c}']:.0f} MiB on {c}, over twice {peaks['1']:.0f}")
    if over < 0.8:
        misses.append(f"--threads {4 * full} at {over:.2f} of the default's speed")
    if reading:
        with open(path, "rb") as inp:
            q = int(inp.readline().split()[1])
        skip = statistics.median([run(path, CORES[:1], ["--threads", "1", "--queries", f"{q + 1}-"])[0] for _ in range(RUNS)])
        note = f"one thread {base / skip:.0f} times the reading alone ({skip:.3f} s)"
        if base > 10 * skip:
            misses.append(note)
        else:
            print(f"{'':<40} {note}")
    print(f"{'':<40} goals: " + ("hold" if not misses else "miss " + "; ".join(misses)))
    sys.stdout.flush()
    return len(outs) == 1


def main():
    start = time.perf_counter()
    print(f"nearest_crossing scaling on cores {CORES[0]}-{CORES[-1]} ({len(CORES)}), medians of {RUNS} runs:")
    print("one-thread column: --threads 1 on one core (s, peak MiB); then per core count C: the default")
    print("thread count on C cores (s, speed-up against one thread, peak MiB); then --threads 4C")
    print("against the default on all cores (speed ratio, >= 1 is as fast), and whether every run gave the same bytes")
    head = f"{'input':<40} {'1 thr s':>7} {'MiB':>5} | " + " | ".join(f"{'C=' + str(c) + ' s':>7} {'x':>6} {'MiB':>6}" for c in COUNTS)
    print(head + " | 4C/C  bytes")
    same = True
    for title, name, make, need, reading in CASES:
        if ONLY in title:
            same = row(title, data_file(name, make), need, reading) and same
    print(f"total time {time.perf_counter() - start:.0f} s")
    if not same:
        sys.exit("outputs differ between thread counts")


if __name__ == "__main__":
    main()
