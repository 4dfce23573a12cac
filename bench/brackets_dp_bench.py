"""brackets_dp against the plain full-table version (one scanf("%s"), the (n+1)^2 table
of the tests, one putchar per byte). Speed: 20,000-byte patterns of several mixes, both
programs as whole processes, outputs compared; the goal is at least 100 times faster.
Memory: 29,999-byte patterns, the longest the input takes; the goal is a peak resident
set of at most 8 MB. The plain version would need 3.6 GB there, so it runs at that length
only with PLAIN_AT_LIMIT=1 (once, about 15 s). RUNS (default 3) rounds, each with one run of the plain version and five of brackets_dp. Peak
memory is measured with GNU time (Debian package time): from this interpreter it would
count the interpreter's own 10 MiB."""
import os
import random

from measure import compare, data_file, measure_alone, print_table

RUNS = int(os.environ.get("RUNS", "3"))
PLAIN_AT_LIMIT = os.environ.get("PLAIN_AT_LIMIT") == "1"


def pattern(n, seed, weights):
    """n bytes drawn from '(' , ')' , '?' and 'x' with the given weights."""
    def make(f):
        rng = random.Random(seed)
        f.write("".join(rng.choices("()?x", weights=weights, k=n)).encode())
    return make


def mixes(n):
    return [
        (f"random ( ) ? evenly, {n:,} bytes", f"dp-even-{n}.txt", pattern(n, 1, [1, 1, 1, 0])),
        (f"random, mostly wildcards, {n:,} bytes", f"dp-wild-{n}.txt", pattern(n, 2, [1, 1, 6, 0])),
        (f"random with other bytes, {n:,} bytes", f"dp-other-{n}.txt", pattern(n, 3, [2, 2, 2, 1])),
        (f"wildcards only, {n:,} bytes", f"dp-allwild-{n}.txt", pattern(n, 4, [0, 0, 1, 0])),
    ]


def main():
    speed = [compare(title, data_file(name, make), "brackets_dp", "brackets_dp_plain", RUNS, fast_runs=5)
             for title, name, make in mixes(20000)]
    print_table("brackets_dp, speed on 20,000-byte patterns", "brackets_dp", "brackets_dp_plain", speed)

    memory = []
    for title, name, make in mixes(29999)[::3]:
        path = data_file(name, make)
        if PLAIN_AT_LIMIT:
            memory.append(compare(title, path, "brackets_dp", "brackets_dp_plain", 1))
        else:
            memory.append(measure_alone(title, path, "brackets_dp", RUNS))
    print_table("brackets_dp, memory on 29,999-byte patterns (goal: at most 8 MB)", "brackets_dp",
                "brackets_dp_plain", memory)


if __name__ == "__main__":
    main()
