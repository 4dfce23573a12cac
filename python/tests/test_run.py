"""cab.run against the built programs: the same exit status and the same bytes on both
streams, for normal runs, every option, refused input, broken contracts, FILE operands
and bad arguments; runs on two threads at once keep apart."""
import os
import random
import threading

import pytest

import cab
from conftest import problem_text, run

PROGRAMS = ["nearest_crossing", "brackets_brute", "brackets_dp", "brackets_greedy"]
BRACKETS = PROGRAMS[1:]


def seeded_problem(seed, n, q, span=1000):
    rng = random.Random(seed)
    lines = [(rng.randint(-span, span), rng.randint(-span, span), rng.randint(-span, span)) for _ in range(n)]
    queries = [(rng.randint(-span, span), rng.randint(-span, span) or 1, rng.randint(-span, span)) for _ in range(q)]
    return problem_text(lines, queries)


def seeded_patterns(seed, count, length):
    rng = random.Random(seed)
    return b"\n".join(bytes(rng.choice(b"()?") for _ in range(rng.randint(0, length))) for _ in range(count))


SMALL = b"2 3\n1 0 0\n0 1 0\n1 1 -2\n0 1 -5\n1 0 3\n"
PROBLEM = seeded_problem(1, 300, 200)

# (program, input, arguments): each program's normal runs, options, refusals and errors.
CASES = [
    ("nearest_crossing", SMALL, []),
    ("nearest_crossing", PROBLEM, []),
    ("nearest_crossing", PROBLEM, ["--threads", "4"]),
    ("nearest_crossing", PROBLEM, ["--threads=1", "--explain"]),
    ("nearest_crossing", SMALL, ["--explain"]),
    ("nearest_crossing", SMALL, ["--queries", "2-"]),
    ("nearest_crossing", SMALL, ["--queries=2"]),
    ("nearest_crossing", PROBLEM, ["--queries", "50-120", "--threads", "4"]),
    ("nearest_crossing", SMALL, ["--queries", "7-"]),
    ("nearest_crossing", b"", []),
    ("nearest_crossing", b"0 0\n", []),
    ("nearest_crossing", b"2 1\n1 0 0\n1 0 1\n1 0 5\n", []),  # no line crosses the query
    ("nearest_crossing", b"3 1\n1 0 0\n2 0 0\n0 1 0\n1 1 1\n", []),  # one line written twice
    ("nearest_crossing", b"2 1\n1 0 x\n0 1 0\n1 1 1\n", []),
    ("nearest_crossing", b"1 1\n9999999999 0 0\n1 1 1\n", []),
    ("nearest_crossing", b"2 2\n1 0 0\n0 1 0\n1 1 1\n", []),  # a query record missing
    ("nearest_crossing", b"-1 2\n", []),
    ("nearest_crossing", "\ufeff1 1\n".encode(), []),
    ("nearest_crossing", SMALL, ["--threads", "0"]),
    ("nearest_crossing", SMALL, ["--queries", "5-2"]),
    ("nearest_crossing", SMALL, ["--threads"]),
    ("nearest_crossing", SMALL, ["--each"]),
    ("nearest_crossing", SMALL, ["--help"]),
    ("nearest_crossing", SMALL, ["-h", "--threads", "2"]),
    ("nearest_crossing", SMALL, ["--version"]),
    ("nearest_crossing", SMALL, ["--version", "--bogus"]),
    ("nearest_crossing", SMALL, ["-"]),
    ("nearest_crossing", SMALL, [b"--\xff\x1b"]),
    ("brackets_brute", b"????", []),
    ("brackets_brute", b"  ((?)??)?  trailing", []),
    ("brackets_brute", b"(?\x00?)", []),
    ("brackets_dp", b"????", []),
    ("brackets_dp", b"(?\x00?)", []),
    ("brackets_dp", b"(" * 30000, []),
    ("brackets_dp", b"?" * 29999, []),
    ("brackets_greedy", b"((?)", []),
    ("brackets_greedy", b"?(" * 150001 + b"?", []),  # long enough to go in pieces
    ("brackets_greedy", b"?" * 6000000, []),
    ("brackets_greedy", b"(?\x00?)", []),
    ("brackets_greedy", b"????", ["--each", "--bogus"]),
    ("brackets_brute", b"????", ["a", "b"]),
    ("brackets_dp", b"????", ["--threads", "2"]),
]
for prog in BRACKETS:
    CASES += [
        (prog, b"", []),
        (prog, b" \n\t ", ["--each"]),
        (prog, b"((?) ()?)\n(??", ["--each"]),
        (prog, seeded_patterns(7, 400, 12), ["--each"]),
        (prog, b"()\n" + b"(" * 30000 + b"\n??", ["--each"]),
        (prog, b"????", ["--help"]),
        (prog, b"????", ["--version"]),
        (prog, b"????", ["--", "-"]),
    ]


def case_id(case):
    prog, data, args = case
    shown = " ".join(a if isinstance(a, str) else repr(a) for a in args)
    return f"{prog}[{len(data)}B {shown}]"


@pytest.mark.parametrize("case", CASES, ids=[case_id(c) for c in CASES])
def test_run_is_the_program(case):
    prog, data, args = case
    assert cab.run(prog, data, args) == run(prog, data, *args, check=False)


@pytest.mark.parametrize("prog", PROGRAMS)
def test_file_operands(prog, tmp_path):
    data = SMALL if prog == "nearest_crossing" else b"((?) ()?)\n(??"
    path = tmp_path / "input"
    path.write_bytes(data)
    for args in ([str(path)], [os.fsencode(path)], ["--", str(path)], [str(tmp_path / "missing")],
                 [str(tmp_path)], [str(path), str(path)]):
        # The program's standard input is other bytes: a FILE operand is read instead.
        assert cab.run(prog, b"()", args) == run(prog, b"()", *args, check=False), args
    # The FILE is read whole, as often as asked, and the caller's standard input is untouched.
    assert cab.run(prog, b"", [str(path)])[1] == run(prog, data, check=False)[1]


def test_data_of_any_bytes_like_type():
    expected = cab.run("brackets_greedy", b"((?)")
    assert expected == (0, b"((()", b"")
    assert cab.run("brackets_greedy", bytearray(b"((?)")) == expected
    assert cab.run("brackets_greedy", memoryview(b"x((?)")[1:]) == expected
    assert cab.run("brackets_greedy", memoryview(b"(a(b?c)d")[::2]) == expected
    assert cab.run("brackets_greedy", b"((?)", ("--each",)) == (0, b"((()\n", b"")


def test_bad_calls_raise():
    with pytest.raises(ValueError, match="unknown program"):
        cab.run("nearest", b"")
    with pytest.raises(ValueError):
        cab.run("brackets_dp", b"", ["a\0b"])
    with pytest.raises(TypeError):
        cab.run("brackets_dp", "????")
    with pytest.raises(TypeError):
        cab.run("brackets_dp", b"????", "--each")
    with pytest.raises(TypeError):
        cab.run("brackets_dp", b"????", [3])


def test_runs_on_two_threads_at_once_keep_apart():
    jobs = [("nearest_crossing", seeded_problem(2, 3000, 400), ["--threads", "2"]),
            ("brackets_dp", seeded_patterns(3, 3000, 40), ["--each"]),
            ("nearest_crossing", seeded_problem(4, 2000, 300) + b"1 2 x\n", ["--explain"]),
            ("brackets_greedy", b"?(" * 400000, [])]
    alone = [cab.run(*job) for job in jobs]
    results = {}

    def work(k):
        for _ in range(3):
            results.setdefault(k, []).append(cab.run(*jobs[k]))

    threads = [threading.Thread(target=work, args=(k,)) for k in range(len(jobs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for k, expected in enumerate(alone):
        assert results[k] == [expected] * 3


def test_the_gil_is_released_while_a_run_computes():
    data = seeded_problem(5, 10000, 2000)
    started, done = threading.Event(), threading.Event()
    ticks = 0

    def runner():
        started.set()
        cab.run("nearest_crossing", data, ["--threads", "1"])
        done.set()

    t = threading.Thread(target=runner)
    t.start()
    started.wait()
    while not done.is_set():
        ticks += 1
        done.wait(0.001)
    t.join()
    # Held, the GIL would let this thread tick only before the run starts and after it ends.
    assert ticks >= 10
