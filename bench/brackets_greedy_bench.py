"""brackets_greedy against the plain transcription (one scanf("%s"), the passes of the
tests, one putchar per byte) on 5,999,999-byte patterns of several mixes. The goal is
at least 3 times faster with byte-identical output. Each case also times `cat` on the
same file, the least any program that reads the pattern and writes as many bytes can
cost, and prints brackets_greedy's time over cat's (goal: at most 2)."""
import random

from measure import compare, data_file, print_table

N = 5999999


def pattern(seed, weights):
    """N bytes drawn from '(' , ')' , '?' and 'x' with the given weights."""
    def make(f):
        rng = random.Random(seed)
        f.write("".join(rng.choices("()?x", weights=weights, k=N)).encode())
    return make


def blocks(parts):
    """Consecutive runs of one byte each, as (byte, share of N) pairs."""
    def make(f):
        written = 0
        for i, (byte, share) in enumerate(parts):
            count = N - written if i == len(parts) - 1 else int(N * share)
            f.write(byte * count)
            written += count
    return make


CASES = [
    ("random ( ) ? evenly", "greedy-even.txt", pattern(1, [1, 1, 1, 0])),
    ("random, mostly wildcards", "greedy-wild.txt", pattern(2, [1, 1, 6, 0])),
    ("random, mostly (", "greedy-open.txt", pattern(3, [5, 2, 2, 0])),
    ("random with other bytes", "greedy-other.txt", pattern(4, [2, 2, 2, 3])),
    ("wildcards only", "greedy-allwild.txt", blocks([(b"?", 1.0)])),
    ("( then ? then ) blocks", "greedy-blocks.txt", blocks([(b"(", 1 / 3), (b"?", 1 / 3), (b")", 1 / 3)])),
]


def main():
    rows = []
    for title, name, make in CASES:
        path = data_file(name, make)
        row = compare(title, path, "brackets_greedy", "brackets_greedy_plain", reference="cat", fast_runs=3)
        rows.append(row)
    print_table("brackets_greedy, 5,999,999-byte patterns", "brackets_greedy",
                "brackets_greedy_plain", rows)
    print(f"\n{'case':<44} {'fast s':>9} {'cat s':>9} {'fast/cat':>9}")
    for r in rows:
        print(f"{r['case']:<44} {r['fast_s']:>9.4f} {r['ref_s']:>9.4f} {r['fast_s'] / r['ref_s']:>8.2f}x")


if __name__ == "__main__":
    main()
