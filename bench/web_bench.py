"""The search compiled to WebAssembly (the web preset's API, under Node) against the
native nearest_crossing, both on one thread and one processor (the first this process
may use; the children inherit it): 100,000 lines and 10 queries of 32-bit coefficients
within 2^15, lines through one point, and few directions. The program runs whole
(--threads 1, reading included); the WebAssembly side is timed inside Node, reading
the input text (parseInput) and answering apart, without starting Node and the module
(shown once), and the whole program in WebAssembly through run() (its module
instantiated afresh each time). Goal: the WebAssembly search within 3 times the program.

WEB_BUILD names the web build folder (default build/web), BENCH_BIN the native one
(default build/release); RUNS rounds (default 5), alternating the two."""
import json
import os
import random
import statistics
import subprocess
import sys

from measure import ROOT, data_file, program, run_once

RUNS = int(os.environ.get("RUNS", "5"))
WEB = os.environ.get("WEB_BUILD", os.path.join(ROOT, "build", "web"))


def write(f, lines, queries):
    f.write(f"{len(lines)} {len(queries)}\n".encode())
    f.write("".join(f"{a} {b} {c}\n" for a, b, c in lines).encode())
    f.write("".join(f"{u} {v} {w}\n" for u, v, w in queries).encode())


def queries(rng, count, r=32767):
    out = []
    while len(out) < count:
        u, v, w = rng.randint(-r, r), rng.randint(-r, r), rng.randint(-r, r)
        if u or v:
            out.append((u, v, w))
    return out


def uniform(f):
    rng = random.Random(100000)
    r = 32767
    write(f, [(rng.randint(-r, r), rng.randint(-r, r), rng.randint(-r, r)) for _ in range(100000)], queries(rng, 10))


def through_point(f):
    # Directions (a, b) distinct up to sign and scale, so no two lines are one line.
    rng = random.Random(100001)
    seen, lines = set(), []
    while len(lines) < 100000:
        a, b = rng.randint(-30000, 30000), rng.randint(-30000, 30000)
        g = __import__("math").gcd(a, b)
        if g == 0:
            continue
        key = (a // g, b // g) if (a, b) > (0, 0) else (-a // g, -b // g)
        if key in seen:
            continue
        seen.add(key)
        lines.append((a, b, -(a * 7 + b * -3)))
    write(f, lines, queries(rng, 10))


def few_directions(f):
    rng = random.Random(100002)
    dirs = [(3, 5), (-7, 2), (1, 1), (10, -1)]
    lines, seen = [], set()
    while len(lines) < 100000:
        a, b = dirs[rng.randrange(len(dirs))]
        c = rng.randint(-2000000000, 2000000000)
        if (a, b, c) not in seen:
            seen.add((a, b, c))
            lines.append((a, b, c))
    write(f, lines, queries(rng, 10))


def main():
    cpu = min(os.sched_getaffinity(0))
    os.sched_setaffinity(0, {cpu})
    native = program("nearest_crossing")
    driver = os.path.join(ROOT, "bench", "web_search.mjs")
    if not os.path.exists(os.path.join(WEB, "cab", "cab_wasm.js")):
        sys.exit(f"{WEB}/cab/cab_wasm.js is missing: build first with cmake --workflow --preset web")
    print(f"\nnearest_crossing in WebAssembly (Node {subprocess.run(['node', '--version'], capture_output=True, text=True).stdout.strip()}) "
          f"against the native program, one thread on processor {cpu}, medians of {RUNS} rounds")
    print(f"{'case':<36} {'native s':>9} {'wasm s':>9} {'ratio':>7} {'read s':>8} {'answer s':>9} {'answer ratio':>12}"
          f" {'run() s':>8} {'run() ratio':>11} output")
    for title, make in [("100,000 uniform lines, 10 queries", uniform),
                        ("100,000 lines through one point, 10", through_point),
                        ("100,000 lines, 4 directions, 10", few_directions)]:
        path = data_file(f"web-{make.__name__}-100000-10.txt", make)
        nat, wasm = [], None
        for _ in range(RUNS):
            t, out = run_once(native, path, ["--threads", "1"])
            nat.append(t)
        r = subprocess.run(["node", driver, WEB, path, str(RUNS)], capture_output=True, text=True, check=True)
        wasm = json.loads(r.stdout)
        n = statistics.median(nat)
        rd, an = statistics.median(wasm["read"]), statistics.median(wasm["answer"])
        same = "identical" if wasm["out"].encode() == out else "DIFFERENT"
        # The program's time holds its reading too: the whole against the whole, and the
        # answers alone against the program's whole time (below the ratio of the searches
        # alone by what the program's reading costs).
        wh = statistics.median(wasm["whole"])
        print(f"{title:<36} {n:>9.4f} {rd + an:>9.4f} {(rd + an) / n:>6.2f}x {rd:>8.4f} {an:>9.4f} {an / n:>11.2f}x"
              f" {wh:>8.4f} {wh / n:>10.2f}x {same}")
    print(f"(instantiating the module: {wasm['instantiate']:.3f} s once per process)")


if __name__ == "__main__":
    main()
