"""Cost against input size, per program: whole-process medians of the fast and the plain
version on generated inputs of growing size, drawn on log-log axes as one SVG per
program (matplotlib, Debian package python3-matplotlib), with the machine and the date
in the caption. The plain versions stop where they would take too long or too much
memory (PLAIN_MAX_S, default 20 s a run). Writes build/bench-plots/PROGRAM.svg.

usage: bench/plot [PROGRAM...]   (RUNS, default 3)"""
import datetime
import os
import platform
import random
import sys

import matplotlib

matplotlib.use("svg")
import matplotlib.pyplot as plt  # noqa: E402

from measure import ROOT, data_file, program, run_once  # noqa: E402

RUNS = int(os.environ.get("RUNS", "3"))
PLAIN_MAX_S = float(os.environ.get("PLAIN_MAX_S", "20"))
OUT = os.path.join(ROOT, "build", "bench-plots")


def nc_input(n):
    def make(f):
        rng = random.Random(n)
        f.write(f"{n} 1\n".encode())
        f.write("".join(f"{rng.randint(-32767, 32767)} {rng.randint(-32767, 32767)} "
                        f"{rng.randint(-32767, 32767)}\n" for _ in range(n)).encode())
        f.write(b"137 -421 59\n")
    return make


def brackets_input(n, alphabet="()?"):
    def make(f):
        rng = random.Random(n)
        f.write("".join(rng.choices(alphabet, k=n)).encode())
    return make


def brute_input(k):
    """k wildcards among 2k bytes."""
    def make(f):
        rng = random.Random(k)
        s = rng.choices("()", k=k) + ["?"] * k
        rng.shuffle(s)
        f.write("".join(s).encode())
    return make


PROGRAMS = {
    "nearest_crossing": ("lines (one query)", [10 ** e for e in range(2, 7)], nc_input, "nc-plot-{}.in"),
    "brackets_greedy": ("pattern bytes", [10 ** e for e in range(3, 7)] + [5999999], brackets_input,
                        "greedy-plot-{}.txt"),
    "brackets_dp": ("pattern bytes", [250, 500, 1000, 2000, 4000, 8000, 16000, 29999], brackets_input,
                    "dp-plot-{}.txt"),
    "brackets_brute": ("wildcards (in twice as many bytes)", [8, 12, 16, 20, 22, 24, 26], brute_input,
                       "brute-plot-{}.txt"),
}


def median(xs):
    xs = sorted(xs)
    return xs[len(xs) // 2]


def series(name, sizes, make, file_form, cap):
    """(sizes, medians) of one program; stops once a run takes longer than cap seconds."""
    xs, ys = [], []
    for n in sizes:
        path = data_file(file_form.format(n), make(n))
        t = median([run_once(program(name), path)[0] for _ in range(RUNS)])
        xs.append(n)
        ys.append(t)
        print(f"{name:<24} {n:>10} {t:>10.4f} s", flush=True)
        if t > cap:
            break
    return xs, ys


def main():
    os.makedirs(OUT, exist_ok=True)
    machine = f"{platform.machine()}, {os.cpu_count()} cores, {platform.processor() or platform.system()}"
    today = datetime.date.today().isoformat()
    for prog in sys.argv[1:] or list(PROGRAMS):
        label, sizes, make, form = PROGRAMS[prog]
        fast = series(prog, sizes, make, form, float("inf"))
        plain = series(prog + "_plain", sizes, make, form, PLAIN_MAX_S)
        fig, ax = plt.subplots(figsize=(6.4, 4.4))
        ax.loglog(*fast, "o-", label=prog)
        ax.loglog(*plain, "s--", label=prog + "_plain")
        ax.set_xlabel(label)
        ax.set_ylabel("whole-process seconds (median)")
        ax.set_title(f"{prog}: time against input size")
        ax.grid(True, which="both", alpha=0.3)
        ax.legend()
        fig.text(0.01, 0.01, f"{machine}; {today}; medians of {RUNS} runs", fontsize=7)
        fig.tight_layout(rect=(0, 0.03, 1, 1))
        path = os.path.join(OUT, f"{prog}.svg")
        fig.savefig(path)
        print(f"wrote {path}")


if __name__ == "__main__":
    main()
