"""brackets_brute against the plain enumeration (every mask over the whole pattern, the
tests' version). Speed: patterns with 26 wildcards, both programs as whole processes,
outputs compared; the goal is at least 2,000 times faster on every row. The rows take
the wildcards at random places, bunched, spread in a longer pattern, among other bytes,
and where the best mask comes first or last in mask order: "26 ( then 26 wildcards" has
its only best mask last, so every wildcard's '(' is tried and refused, the search's
worst case. Many wildcards:
1,000,000-byte patterns with 31 wildcards up to wildcards only, which the plain version
cannot take (its masks end at 30 wildcards); the goal is well under a second each.
RUNS (default 3) runs per program; the plain version takes about 10 s a run. Peak memory
is measured with GNU time (Debian package time)."""
import os
import random

from measure import compare, data_file, measure_alone, print_table

RUNS = int(os.environ.get("RUNS", "3"))


def short(seed, weights):
    """52 bytes: 26 wildcards at random places among 26 bytes drawn from '(' , ')' and
    'x' with the given weights."""
    def make(f):
        rng = random.Random(seed)
        s = rng.choices("()x", weights=weights, k=26) + ["?"] * 26
        rng.shuffle(s)
        f.write("".join(s).encode())
    return make


def long_pattern(seed, wilds, weights):
    """1,000,000 bytes: wilds wildcards at random places among bytes drawn from '(' ,
    ')' and 'x' with the given weights."""
    def make(f):
        rng = random.Random(seed)
        n = 1000000
        s = rng.choices("()x", weights=weights, k=n - wilds)
        for at in sorted(rng.sample(range(n), wilds)):
            s.insert(at, "?")
        f.write("".join(s).encode())
    return make


def bunched(seed, weights):
    """52 bytes: 13 bytes drawn from '(' , ')' and 'x' with the given weights, 26
    wildcards, 13 more drawn bytes."""
    def make(f):
        rng = random.Random(seed)
        s = rng.choices("()x", weights=weights, k=13) + ["?"] * 26 + rng.choices("()x", weights=weights, k=13)
        f.write("".join(s).encode())
    return make


def spread(seed, n, weights):
    """n bytes: 26 wildcards at random places among n - 26 bytes drawn from '(' , ')'
    and 'x' with the given weights."""
    def make(f):
        rng = random.Random(seed)
        s = rng.choices("()x", weights=weights, k=n - 26)
        for at in sorted(rng.sample(range(n), 26)):
            s.insert(at, "?")
        f.write("".join(s).encode())
    return make


def random_bytes(seed, weights):
    """1,000,000 bytes drawn from '(' , ')' , '?' and 'x' with the given weights."""
    def make(f):
        rng = random.Random(seed)
        f.write("".join(rng.choices("()?x", weights=weights, k=1000000)).encode())
    return make


SHORT = [
    ("52 bytes, 26 wildcards, ( ) evenly", "brute-52-even.txt", short(1, [1, 1, 0])),
    ("52 bytes, 26 wildcards, other bytes", "brute-52-other.txt", short(3, [2, 2, 1])),
    ("52 bytes, 26 wildcards only then )", "brute-52-block.txt", lambda f: f.write(b"?" * 26 + b")" * 26)),
    ("52 bytes, 26 wildcards bunched", "brute-52-bunched.txt", bunched(9, [1, 1, 0])),
    ("52 bytes, 26 ( then 26 wildcards (last mask)", "brute-52-last.txt", lambda f: f.write(b"(" * 26 + b"?" * 26)),
    ("52 bytes, (? 26 times (last mask)", "brute-52-pairs.txt", lambda f: f.write(b"(?" * 26)),
    ("52 bytes, x? 26 times", "brute-52-xwild.txt", lambda f: f.write(b"x?" * 26)),
    ("160 bytes, 26 wildcards spread", "brute-160-spread.txt", spread(10, 160, [2, 2, 1])),
]

LONG = [
    ("1,000,000 bytes, 30 wildcards (masks)", "brute-1m-30.txt", long_pattern(4, 30, [1, 1, 0])),
    ("1,000,000 bytes, 31 wildcards", "brute-1m-31.txt", long_pattern(5, 31, [1, 1, 0])),
    ("1,000,000 bytes, 1,000 wildcards", "brute-1m-1000.txt", long_pattern(6, 1000, [2, 2, 1])),
    ("1,000,000 bytes, ( ) ? evenly", "brute-1m-even.txt", random_bytes(7, [1, 1, 1, 0])),
    ("1,000,000 bytes, mostly wildcards", "brute-1m-wild.txt", random_bytes(8, [1, 1, 6, 0])),
    ("1,000,000 bytes, ( ? ) blocks", "brute-1m-blocks.txt",
     lambda f: f.write(b"(" * 333333 + b"?" * 333334 + b")" * 333333)),
    ("1,000,000 bytes, wildcards only", "brute-1m-allwild.txt", lambda f: f.write(b"?" * 1000000)),
]


def main():
    speed = [compare(title, data_file(name, make), "brackets_brute", "brackets_brute_plain", RUNS)
             for title, name, make in SHORT]
    print_table("brackets_brute, patterns with 26 wildcards (goal: 2,000x)", "brackets_brute",
                "brackets_brute_plain", speed)

    wide = [measure_alone(title, data_file(name, make), "brackets_brute", RUNS) for title, name, make in LONG]
    print_table("brackets_brute, 1,000,000-byte patterns (goal: well under a second)", "brackets_brute",
                "brackets_brute_plain", wide)


if __name__ == "__main__":
    main()
