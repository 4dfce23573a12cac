"""The drawing tools on small inputs, with this build's programs: tools/draw-crossing and
tools/compare-brackets --svg write SVG that parses (xml.etree) and holds the labels of
what they draw, and refuse what they should, in one line and with status 1;
draw-crossing's labels, measured in process, never overlap one another or the legend.

usage: python3 drawing_tools_test.py CROSSING_BIN BRACKETS_BIN   (run by ctest)

draw-crossing needs matplotlib (Debian: python3-matplotlib). Cost: a few seconds, most of
it matplotlib starting in each draw-crossing run.
"""
import importlib.machinery
import importlib.util
import itertools
import os
import random
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DRAW = os.path.join(ROOT, "tools", "draw-crossing")
COMPARE = os.path.join(ROOT, "tools", "compare-brackets")
SVG = "{http://www.w3.org/2000/svg}"
BINS = {}


def run(command, **kw):
    env = dict(os.environ, CROSSING_BIN=BINS["crossing"], BRACKETS_BIN=BINS["brackets"])
    return subprocess.run(command, capture_output=True, text=True, env=env, **kw)


def texts(path):
    """The text of every text element of the SVG at path, which must parse."""
    root = ET.parse(path).getroot()
    return ["".join(t.itertext()) for t in root.iter(SVG + "text")], root


class draw_crossing(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def draw(self, problem, *args):
        path = os.path.join(self.dir.name, "problem.in")
        with open(path, "w") as f:
            f.write(problem)
        out = os.path.join(self.dir.name, "out.svg")
        r = run([DRAW, path, "-o", out, *args])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, out + "\n")
        return texts(out)[0]

    def has(self, labels, part):
        self.assertTrue(any(part in t for t in labels), f"no label with {part!r} in {labels}")

    # Each source of an answer: the labels name the pair, the point, the distance and the
    # strip the bisection closed in on.
    def test_sources(self):
        cases = [
            ("strip", "2 1\n1 0 0\n0 1 0\n1 1 -2\n", [],
             ["query 1: strip", "lines 2 and 1 cross", "at (-0, -0)", "distance 1.41421356237309514547",
              "query 1: x + y - 2 = 0", "line 1: x = 0", "line 2: y = 0", "strip, half-width 1.41421"]),
            # Line 2 wins with its parallel line 1; the strip's own crossing, that of lines 2
            # and 3 at (0, 0), is 3 away, and so is its half-width.
            ("parallel", "3 2\n0 1 -1\n1 0 0\n1 -1 0\n1 1 0\n0 1 -3\n", ["--query", "2"],
             ["query 2: parallel", "lines 2 and 1 cross", "at (-0, 1)", "distance 2.00000000000000000000",
              "query 2: y - 3 = 0", "strip, half-width 3"]),
            ("none", "1 1\n1 0 0\n0 1 -3\n", [], ["query 1: none (no crossing found)", "query 1: y - 3 = 0"]),
        ]
        for name, problem, args, labels in cases:
            with self.subTest(name):
                got = self.draw(problem, *args)
                for part in labels:
                    self.has(got, part)

    # Few lines are each named; many are cut down to the nearest few hundred, and the
    # crossing's two are always drawn.
    def test_many_lines(self):
        rng = random.Random(7)
        n = 20000
        # Lines near the origin, many through it, and a query through it: the view is
        # a unit around the origin, and thousands of lines cross it.
        problem = f"{n} 1\n" + "".join(f"{rng.randint(-99, 99)} {rng.randint(-99, 99)} {rng.randint(-1, 1)}\n"
                                       for _ in range(n)) + "3 -2 0\n"
        got = self.draw(problem)
        shown = [t for t in got if t.startswith("other lines of the set: ")]
        self.assertEqual(len(shown), 1, got)
        count, total = map(int, re.findall(r"\d+", shown[0]))
        self.assertTrue(298 <= count <= 300, count)  # 300 drawn, the crossing's two among them or not
        self.assertEqual(total, n - 2)
        self.has(got, "cross")
        self.assertFalse(any(t.startswith("line ") and ":" not in t for t in got), "no line named alone")
        few = self.draw("5 1\n1 0 0\n0 1 0\n1 -1 1\n2 1 3\n1 1 -1\n1 1 -2\n")
        self.assertGreaterEqual(sum(1 for t in few if re.fullmatch(r"line \d", t)), 1, few)

    def test_refused(self):
        path = os.path.join(self.dir.name, "p.in")
        with open(path, "w") as f:
            f.write("2 1\n1 0 0\n0 1 0\n1 1 -2\n")
        cases = [
            ([], "usage: draw-crossing INPUT"),
            ([path, "--query", "0"], "--query takes a query number from 1, not '0'"),
            ([path, "--query"], "--query needs a value"),
            ([path, "--bogus"], "unknown argument '--bogus'"),
            ([path, "--query", "2"], "the input has no query 2"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = run([DRAW, *args])
                self.assertEqual(r.returncode, 1)
                self.assertIn(message, r.stderr)
        bad = os.path.join(self.dir.name, "bad.in")
        with open(bad, "w") as f:
            f.write("1 1\n1 0 0\n1 0\n")
        r = run([DRAW, bad])
        self.assertEqual(r.returncode, 1)
        self.assertIn("nearest_crossing: query 1: incomplete query record", r.stderr)
        r = run([DRAW, "--help"])
        self.assertEqual(r.returncode, 0)
        self.assertTrue(r.stdout.startswith("usage: draw-crossing INPUT"), r.stdout)


def load_draw_crossing():
    """tools/draw-crossing as a module, to call its draw() in process."""
    loader = importlib.machinery.SourceFileLoader("draw_crossing", DRAW)
    found = importlib.util.spec_from_loader("draw_crossing", loader)
    module = importlib.util.module_from_spec(found)
    loader.exec_module(module)
    return module


class draw_crossing_labels(unittest.TestCase):
    """Every label box and the legend's, as Agg measures them, pairwise apart and within
    the figure, on the shapes that crowd them: the example whose distance label fell on
    the crossing's, few lines all named near one point, a crossing on the query line,
    far from the origin, and 100,000 lines."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        os.environ["CROSSING_BIN"] = BINS["crossing"]
        self.tool = load_draw_crossing()

    def tearDown(self):
        self.dir.cleanup()

    def check(self, problem, query=1, what=""):
        path = os.path.join(self.dir.name, "problem.in")
        if problem.startswith("@"):
            path = problem[1:]
        else:
            with open(path, "w") as f:
                f.write(problem)
        out = os.path.join(self.dir.name, "out.svg")
        fig, artists = self.tool.draw(path, query, out)
        texts(out)  # parses
        renderer = fig.canvas.get_renderer()
        whole = fig.bbox
        boxes = [(a.get_text() if hasattr(a, "get_text") else "legend", a.get_window_extent(renderer))
                 for a in artists]
        for name, box in boxes:
            self.assertTrue(box.x0 >= whole.x0 and box.x1 <= whole.x1 and box.y0 >= whole.y0
                            and box.y1 <= whole.y1, f"{what}: {name!r} leaves the figure")
        for (n1, b1), (n2, b2) in itertools.combinations(boxes, 2):
            self.assertFalse(b1.overlaps(b2), f"{what}: {n1!r} overlaps {n2!r}")
        import matplotlib.pyplot as plt
        plt.close(fig)
        return [n for n, _ in boxes]

    def test_example_queries(self):
        example = os.path.join(ROOT, "examples", "nearest_crossing-queries.in")
        for query in (1, 2, 3, 4):
            names = self.check("@" + example, query, f"example query {query}")
            self.assertTrue(any(n.startswith("distance ") for n in names), names)
            self.assertTrue(any(" cross\n" in n for n in names), names)

    def test_crowded_and_far(self):
        cases = [
            ("on the query line", "3 1\n1 0 0\n0 1 0\n1 1 0\n1 -1 0\n"),
            ("far from the origin", "2 1\n1 0 -1000000000\n0 1 -1000000000\n1 1 -2000000001\n"),
            ("near one point", "8 1\n" + "".join(f"{a} {b} 0\n" for a, b in
                                                ((1, 0), (0, 1), (1, 1), (1, -1), (2, 1), (1, 2), (3, -1), (1, -3)))
             + "1 -2 1\n"),
        ]
        rng = random.Random(11)
        for k in range(12):
            n = rng.randint(3, 14)
            lines = "".join(f"{rng.randint(-9, 9) or 1} {rng.randint(-9, 9)} {rng.randint(-5, 5)}\n" for _ in range(n))
            cases.append((f"seed case {k}", f"{n} 1\n{lines}{rng.randint(1, 9)} {rng.randint(-9, 9)} {rng.randint(-30, 30)}\n"))
        for what, problem in cases:
            with self.subTest(what):
                self.check(problem, 1, what)

    def test_hundred_thousand_lines(self):
        rng = random.Random(5)
        n = 100000
        problem = f"{n} 2\n" + "".join(f"{rng.randint(-1000, 1000)} {rng.randint(-1000, 1000)} "
                                       f"{rng.randint(-100000, 100000)}\n" for _ in range(n + 2))
        for query in (1, 2):
            self.check(problem, query, f"100,000 lines, query {query}")


class draw_crossing_errors(unittest.TestCase):
    """What goes wrong ends in one line on standard error and status 1, never a Python
    traceback: a missing input, a folder, an output folder that does not exist, a record
    that the program refuses, and arguments that would break the line or drive the
    terminal."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.good = os.path.join(self.dir.name, "p.in")
        with open(self.good, "w") as f:
            f.write("2 1\n1 0 0\n0 1 0\n1 1 -2\n")

    def tearDown(self):
        self.dir.cleanup()

    def test_one_line(self):
        missing = os.path.join(self.dir.name, "missing.in")
        cases = [
            ([missing], f"draw-crossing: cannot read {missing}: No such file or directory\n"),
            ([self.dir.name], f"draw-crossing: cannot read {self.dir.name}: Is a directory\n"),
            ([self.good, "-o", os.path.join(self.dir.name, "no", "such", "out.svg")],
             f"draw-crossing: cannot write {os.path.join(self.dir.name, 'no', 'such', 'out.svg')}: "
             "No such file or directory\n"),
            ([self.good, "--query", "x\ny"], "draw-crossing: --query takes a query number from 1, not 'x\\x0ay'\n"),
            ([self.good, "--\x1b[2J"], "draw-crossing: unknown argument '--\\x1b[2J' (usage: draw-crossing INPUT "
                                        "[--query K] [-o FILE.svg])\n"),
        ]
        bad = os.path.join(self.dir.name, "bad.in")
        with open(bad, "w") as f:
            f.write("1 1\n1 0 0\n1 0\n")
        cases.append(([bad], "draw-crossing: nearest_crossing: query 1: incomplete query record\n"))
        for args, message in cases:
            with self.subTest(args=args):
                r = run([DRAW, *args])
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(r.stderr, message)
                self.assertEqual(r.stdout, "")


class compare_brackets_svg(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.out = os.path.join(self.dir.name, "arcs.svg")

    def tearDown(self):
        self.dir.cleanup()

    # Arcs for the matched pairs, marks under the unmatched brackets, the counts and the
    # shortfalls; the text output is that of a run without --svg.
    def test_pairs_and_marks(self):
        patterns = ["((?)", "()?)", "(??"]
        plain = run(["sh", COMPARE, *patterns])
        r = run(["sh", COMPARE, "--svg", self.out, *patterns])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, plain.stdout)
        got, root = texts(self.out)
        for label in ["pattern 1: ((?)", "pattern 2: ()?)", "pattern 3: (??", "brute", "dp", "greedy",
                      "1 pair  short by 1", "2 pairs"]:
            self.assertIn(label, got)
        # Pairs: (()) (()) ((() | ()() ())) ()() | ()( (() ()(.
        arcs = [p for p in root.iter(SVG + "path") if p.get("class") == "pair"]
        self.assertEqual(len(arcs), 2 + 2 + 1 + 2 + 1 + 2 + 1 + 1 + 1)
        marks = [m for m in root.iter(SVG + "line") if m.get("class") == "unmatched"]
        self.assertEqual(len(marks), 2 + 2 + 1 + 1 + 1)

    # A long pattern is drawn around where the completions first differ.
    def test_long_pattern_window(self):
        pattern = "()" * 100 + "((?)" + "()" * 100
        r = run(["sh", COMPARE, "--svg", self.out, pattern])
        self.assertEqual(r.returncode, 0, r.stderr)
        got, _ = texts(self.out)
        head = [t for t in got if t.startswith("pattern 1 (bytes ")]
        self.assertEqual(len(head), 1, got)
        first, last, total = map(int, re.findall(r"\d+", head[0])[1:4])
        self.assertEqual(total, len(pattern))
        self.assertEqual(last - first + 1, 64)
        self.assertTrue(first <= 203 <= last, head)  # the wildcard, byte 203
        self.assertIn("((?)", head[0])

    # No page taller than viewers open: 300 patterns go on two pages, numbered on, the
    # first naming the second, and the text output is that of a run without --svg.
    def test_pages(self):
        for count, pages in ((163, 1), (300, 2), (400, 3)):
            with self.subTest(count=count):
                out = os.path.join(self.dir.name, f"many{count}.svg")
                r = run(["sh", COMPARE, "--svg", out, "-r", str(count), "1"])
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, run(["sh", COMPARE, "-r", str(count), "1"]).stdout)
                names = [out] + [out[:-4] + f"-{k}.svg" for k in range(2, pages + 1)]
                self.assertFalse(os.path.exists(out[:-4] + f"-{pages + 1}.svg"))
                numbers = []
                for k, name in enumerate(names):
                    got, root = texts(name)
                    self.assertLessEqual(float(root.get("height")), 32767, name)
                    numbers += [int(m.group(1)) for m in (re.match(r"pattern (\d+)", s) for s in got) if m]
                    if k + 1 < len(names):
                        self.assertIn(os.path.basename(names[k + 1]), " ".join(got))
                self.assertEqual(numbers, list(range(1, count + 1)))

    # A drawing that cannot be written: one line, status 1, and for a folder that does
    # not exist, refused before any program runs.
    def test_unwritable(self):
        missing = os.path.join(self.dir.name, "no", "such", "arcs.svg")
        r = run(["sh", COMPARE, "--svg", missing, "((?)"])
        self.assertEqual((r.returncode, r.stdout), (1, ""))
        self.assertEqual(r.stderr, f"compare-brackets: cannot write {missing}: No such file or directory\n")
        folder = os.path.join(self.dir.name, "folder.svg")
        os.mkdir(folder)
        r = run(["sh", COMPARE, "--svg", folder, "((?)"])
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, f"compare-brackets: cannot write {folder}: Is a directory\n")

    def test_random_patterns_and_refusals(self):
        r = run(["sh", COMPARE, "--svg", self.out, "-r", "5", "3", "20"])
        self.assertEqual(r.returncode, 0, r.stderr)
        got, _ = texts(self.out)
        self.assertEqual(sum(1 for t in got if t.startswith("pattern ")), 5)
        no_file = "compare-brackets: --svg takes FILE, the SVG file to write (try --help)\n"
        no_patterns = "compare-brackets: give patterns, or -r COUNT SEED [LEN] (try --help)\n"
        for args, message in ((["--svg"], no_file), (["--svg", self.out], no_patterns),
                              (["--svg", "", "((?)"], no_file)):
            with self.subTest(args=args):
                r = run(["sh", COMPARE, *args])
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr, message)


if __name__ == "__main__":
    BINS["crossing"], BINS["brackets"] = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
