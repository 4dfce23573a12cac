"""Two builds of the programs side by side on the benchmark inputs: medians, peak memory
and the ratio of the old time to the new, outputs compared. For "is it faster or smaller
than before": build the old commit elsewhere and give its folder.

usage: python3 bench/versus.py OLD_BIN_DIR [PROGRAM...]   (RUNS, default 5; BENCH_BIN: the new build)"""
import os
import statistics
import sys

from measure import BIN, data_file, peak_rss_mib, run_once

import brackets_brute_bench
import brackets_dp_bench
import brackets_greedy_bench
import nearest_crossing_bench

RUNS = int(os.environ.get("RUNS", "5"))


def cases(prog):
    if prog == "nearest_crossing":
        return [(t, n, m) for t, n, m in nearest_crossing_bench.CASES]
    if prog == "brackets_dp":
        return brackets_dp_bench.mixes(20000) + brackets_dp_bench.mixes(29999)[::3]
    if prog == "brackets_greedy":
        return brackets_greedy_bench.CASES
    return brackets_brute_bench.SHORT + brackets_brute_bench.LONG


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    old_dir = sys.argv[1]
    progs = sys.argv[2:] or ["nearest_crossing", "brackets_brute", "brackets_dp", "brackets_greedy"]
    print(f"{'program / case':<58} {'old s':>8} {'new s':>8} {'old/new':>8} {'old MiB':>8} {'new MiB':>8}")
    for prog in progs:
        old, new = os.path.join(old_dir, prog), os.path.join(BIN, prog)
        for title, name, make in cases(prog):
            path = data_file(name, make)
            times = {old: [], new: []}
            outs = {}
            for _ in range(RUNS):
                for p in (old, new):
                    t, out = run_once(p, path)
                    times[p].append(t)
                    outs[p] = out
            if outs[old] != outs[new]:
                sys.exit(f"{prog}: the two builds disagree on {path}")
            o, n = statistics.median(times[old]), statistics.median(times[new])
            print(f"{prog + ': ' + title:<58.58} {o:>8.4f} {n:>8.4f} {o / n:>7.2f}x "
                  f"{peak_rss_mib(old, path):>8.1f} {peak_rss_mib(new, path):>8.1f}", flush=True)


if __name__ == "__main__":
    main()
