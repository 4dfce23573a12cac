"""cab.LineSet against nearest_crossing: the same bytes for every answer and --explain
line on seeded line sets, the same first failure and message; every dtype and layout of
the arrays read alike; wrong shapes, types and values refused by name; the answers the
same on any number of threads; the GIL released while a query computes."""
import random
import threading
import time

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st
from hypothesis.extra import numpy as hnp

import cab
from conftest import problem_text, run

PROPORTIONAL = [(-10, -27, 11), (-90, -243, 99), (40, -28, -43)]  # lines 1 and 2 are one line
PROPORTIONAL_QUERY = (-18, -48, 45)  # whose search finds that pair


def seeded(seed, n, q, span, parallel=0.0):
    """n lines and q queries with coefficients in [-span, span]; a share of the queries
    parallel to a line of the set. Proportional lines may occur: the program's verdict
    on them is what the module must repeat."""
    rng = random.Random(seed)
    lines = [tuple(rng.randint(-span, span) for _ in range(3)) for _ in range(n)]
    queries = []
    for _ in range(q):
        if lines and rng.random() < parallel:
            a, b, _ = rng.choice(lines)
            queries.append((a, b, rng.randint(-span, span)))
        else:
            queries.append(tuple(rng.randint(-span, span) for _ in range(3)))
    return lines, queries


def program_lines(lines, queries, *args):
    status, out, err = run("nearest_crossing", problem_text(lines, queries), *args, check=False)
    return status, out.decode().splitlines(), err.decode()


def module_lines(lines, queries, explain=False, threads=None):
    """What the module gives, as the program's lines and its error line (or "")."""
    s = cab.LineSet(np.array(lines, dtype=np.int64).reshape(-1, 3))
    out = []
    # Answer in one call; on a failure, the queries before it once more, as the program
    # writes them before its error line.
    try:
        result = s.explain(queries, threads) if explain else s.answer(queries, threads)
        err = ""
    except (cab.ContractError, cab.InputError) as e:
        index = e.query if isinstance(e, cab.ContractError) else e.index
        result = (s.explain(queries[:index], threads) if explain else s.answer(queries[:index], threads)) if index else []
        err = f"nearest_crossing: {e}\n"
    for r in result:
        if not explain:
            out.append(cab.format_distance(r))
        elif r["source"] == "none":
            out.append(cab.format_distance(r["distance"]) + "\tnone")
        else:
            out.append("%s\t%s\t%d\t%d\t%.17g\t%.17g" % (cab.format_distance(r["distance"]), r["source"],
                                                          r["line1"] + 1, r["line2"] + 1, r["x"], r["y"]))
    return (1 if err else 0), out, err


CASES = [
    # seed, lines, queries, coefficient span, share of parallel queries
    (1, 1, 5, 5, 0.0),
    (2, 2, 20, 3, 0.5),
    (3, 10, 50, 2, 0.3),       # many parallel and identical lines, ties everywhere
    (4, 100, 40, 10, 0.3),
    (5, 1000, 30, 1000, 0.2),
    (6, 3000, 20, 32767, 0.2),
    (7, 20000, 6, 32767, 0.3),
    (8, 20000, 6, 5, 0.3),     # large groups of equal keys
]


@pytest.mark.parametrize("seed,n,q,span,parallel", CASES)
@pytest.mark.parametrize("explain", [False, True], ids=["answer", "explain"])
def test_same_bytes_as_the_program(seed, n, q, span, parallel, explain):
    lines, queries = seeded(seed, n, q, span, parallel)
    want = program_lines(lines, queries, *(["--explain"] if explain else []))
    assert module_lines(lines, queries, explain) == want


def test_the_examples_and_edge_cases():
    cases = [
        ([(1, 0, 0), (0, 1, 0)], [(1, 1, -2)], "1.41421356237309514547"),
        ([(0, 1, -3), (1, 0, 0)], [(0, 1, 0)], "3.00000000000000000000"),
        ([(0, 1, 0), (1, -1, 0)], [(1, 0, -5)], "5.00000000000000000000"),
        ([(1, 0, 0), (0, 1, 0)], [(1, 1, 0)], "0.00000000000000000000"),
        ([(1, 0, 0)], [(0, 1, 0)], "%.20f" % 1e200),  # no crossing: 1e200 / |(u, v)|
    ]
    for lines, queries, text in cases:
        d = cab.LineSet(lines).answer(queries)
        assert d.dtype == np.float64 and d.shape == (1,)
        assert cab.format_distance(d[0]) == text, (lines, queries)
        assert program_lines(lines, queries)[1] == [cab.format_distance(d[0])]


def test_failures_name_the_query_and_condition_as_the_program_does():
    cases = [
        ([(1, 0, 0), (0, 1, 0)], [(1, 1, 1), (0, 0, 5), (1, 2, 3)], 1, "m > 0"),
        ([(1, 0, 0), (2, 0, 7)], [(1, 1, 1), (1, 0, 3)], 1, "m > 0"),  # every line parallel
        ([], [(1, 1, 1)], 0, "m > 0"),
        (PROPORTIONAL, [(1, 0, 0), (5, -3, 2), PROPORTIONAL_QUERY], 2, "intersect(a[line1]"),
    ]
    pairs = [None, None, None, (0, 1)]
    for (lines, queries, index, condition), pair in zip(cases, pairs):
        status, out, err = program_lines(lines, queries)
        assert status == 1
        for threads in (1, 4):
            with pytest.raises(cab.ContractError) as e:
                cab.LineSet(np.array(lines, dtype=np.int64).reshape(-1, 3)).answer(queries, threads=threads)
            assert isinstance(e.value, ValueError)
            assert e.value.query == index
            assert e.value.condition.startswith(condition) and e.value.reason
            assert e.value.lines == pair
            assert f"nearest_crossing: {e.value}\n" == err
            with pytest.raises(cab.ContractError):
                cab.LineSet(np.array(lines, dtype=np.int64).reshape(-1, 3)).explain(queries, threads=threads)


def test_the_first_failure_in_query_order_whatever_the_threads():
    lines, queries = seeded(11, 3000, 64, 1000)
    for bad in (5, 40, 63):
        queries[bad] = (0, 0, bad)
    s = cab.LineSet(lines)
    for threads in (1, 2, 3, 8, 64, None):
        with pytest.raises(cab.ContractError) as e:
            s.answer(queries, threads=threads)
        assert e.value.query == 5 and str(e.value).startswith("query 6: ")


def test_threads_give_the_answers_of_one_thread():
    lines, queries = seeded(12, 60000, 40, 32767, 0.2)
    s = cab.LineSet(lines)
    one = s.answer(queries, threads=1)
    explained = s.explain(queries, threads=1)
    for threads in (2, 3, 7, 40, 100, None):
        assert s.answer(queries, threads=threads).tobytes() == one.tobytes()
        assert s.explain(queries, threads=threads).tobytes() == explained.tobytes()
    # A lone query on many lines: the threads work inside it.
    big, few = seeded(13, 250000, 2, 32767)
    s = cab.LineSet(big)
    assert s.answer(few, threads=8).tobytes() == s.answer(few, threads=1).tobytes()


def layouts():
    """The same 40 lines in every dtype and layout the module must read alike."""
    rng = np.random.default_rng(3)
    base = rng.integers(0, 100, size=(40, 3))
    out = {}
    for dt in ["i1", "u1", "i2", "u2", "i4", "u4", "i8", "u8", ">i2", ">i4", ">u8", "<i8"]:
        out[dt] = base.astype(dt)
    out["fortran"] = np.asfortranarray(base)
    out["transposed"] = np.ascontiguousarray(base.T).T
    wide = np.zeros((80, 6), dtype=np.int32)
    wide[::2, ::2] = base
    out["strided"] = wide[::2, ::2]
    out["reversed"] = base[::-1][::-1]
    ro = base.copy()
    ro.setflags(write=False)
    out["read-only"] = ro
    raw = np.zeros(base.size * 8 + 1, dtype=np.uint8)
    unaligned = np.frombuffer(raw.data, dtype=np.int64, count=base.size, offset=1).reshape(40, 3)
    unaligned = unaligned.copy() if unaligned.flags.writeable else unaligned
    buf = bytearray(raw.tobytes())
    un = np.frombuffer(buf, dtype=np.int64, count=base.size, offset=1).reshape(40, 3)
    un[...] = base
    out["unaligned"] = un
    out["object"] = base.astype(object)
    out["numpy scalars"] = np.array([[np.int16(x) for x in row] for row in base], dtype=object)
    out["list"] = base.tolist()
    out["tuples"] = tuple(tuple(int(x) for x in row) for row in base)
    broadcast = np.broadcast_to(np.array([[3, 4, 5]]), (40, 3))  # zero strides, read-only
    out["broadcast"] = broadcast
    return base, out


def test_every_dtype_and_layout_reads_alike():
    base, arrays = layouts()
    queries = np.random.default_rng(4).integers(-100, 100, size=(30, 3))
    # Only the lines of the broadcast array differ (all one line): it is checked apart.
    want = cab.LineSet(base).answer(queries)
    for name, lines in arrays.items():
        if name == "broadcast":
            continue
        s = cab.LineSet(lines)
        assert s.lines.tolist() == base.tolist(), name
        assert s.answer(queries).tobytes() == want.tobytes(), name
        # The queries in the same dtype and layout, where they fit it.
        if name not in ("list", "tuples") and np.asarray(lines).dtype.kind != "u":
            q = np.asarray(queries).astype(np.asarray(lines).dtype) if np.asarray(lines).dtype != object else queries.astype(object)
            assert s.answer(q).tobytes() == want.tobytes(), name
    s = cab.LineSet(arrays["broadcast"])
    assert len(s) == 40 and s.lines.tolist() == [[3, 4, 5]] * 40
    # Queries in every layout too.
    for name, q in layouts()[1].items():
        cab.LineSet(base).answer(q)


def test_the_bounds_of_32_bits():
    lo, hi = -(2**31), 2**31 - 1
    assert cab.LineSet([[lo, hi, lo], [1, 0, 0]]).lines.tolist() == [[lo, hi, lo], [1, 0, 0]]
    bad = [
        (np.array([[0, 0, 0], [1, 2**31, 0]], dtype=np.int64), 1),
        (np.array([[lo - 1, 0, 0]], dtype=np.int64), 0),
        (np.array([[0, 0, 0], [0, 0, 0], [0, 0, 2**31]], dtype=np.uint32), 2),
        (np.array([[2**63, 0, 0]], dtype=np.uint64), 0),
        (np.array([[0, 0, 2**80]], dtype=object), 0),
        ([[0, 0, 0], [-(2**70), 0, 0]], 1),
    ]
    for lines, index in bad:
        with pytest.raises(cab.InputError) as e:
            cab.LineSet(lines)
        assert str(e.value) == f"line record {index + 1}: number out of range" and e.value.index == index
        with pytest.raises(cab.InputError) as e:
            cab.LineSet([[1, 0, 0], [0, 1, 0]]).answer(lines)
        assert str(e.value) == f"query {index + 1}: number out of range" and e.value.index == index


def test_wrong_shapes_and_types_are_refused_by_name():
    s = cab.LineSet([[1, 0, 0], [0, 1, 0]])
    shapes = [np.zeros(3, dtype=int), np.zeros((2, 2), dtype=int), np.zeros((2, 3, 1), dtype=int),
              np.zeros((3, 0), dtype=int), np.int64(5), [[1, 2]], [[1, 2, 3], [4, 5]], [1, 2, 3], 7]
    for bad in shapes:
        with pytest.raises(cab.InputError, match=r"^lines: want "):
            cab.LineSet(bad)
        with pytest.raises(cab.InputError, match=r"^queries: want "):
            s.answer(bad)
        with pytest.raises(cab.InputError, match=r"^queries: want "):
            s.explain(bad)
    types = [np.zeros((2, 3)), np.zeros((2, 3), dtype=bool), np.zeros((2, 3), dtype=complex),
             np.array([["a", "b", "c"]]), [[1.5, 2, 3]], np.array([[1, None, 3]], dtype=object),
             np.array([[1, 2.0, 3]], dtype=object), np.zeros((1, 3), dtype="m8[s]")]
    for bad in types:
        with pytest.raises(TypeError, match=r"^lines: want integers"):
            cab.LineSet(bad)
        with pytest.raises(TypeError, match=r"^queries: want integers"):
            s.answer(bad)
    class Bad:
        def __index__(self):
            raise ZeroDivisionError("from __index__")

    with pytest.raises(ZeroDivisionError):
        cab.LineSet(np.array([[1, Bad(), 3]], dtype=object))
    for threads in (0, -1, -(2**70)):
        with pytest.raises(ValueError, match="threads"):
            s.answer([[1, 1, 1]], threads=threads)
    with pytest.raises(TypeError, match="threads"):
        s.answer([[1, 1, 1]], threads=1.5)
    assert s.answer([[1, 1, 1]], threads=2**70).shape == (1,)
    # Empty inputs are no error.
    assert len(cab.LineSet([])) == 0 and len(cab.LineSet(np.zeros((0, 3), dtype=np.int8))) == 0
    assert s.answer([]).shape == (0,) and s.explain(np.zeros((0, 3), dtype=int)).shape == (0,)


def test_explain_fields():
    s = cab.LineSet([[1, 0, 0], [0, 1, 0], [0, 1, -1]])
    r = s.explain([[1, 1, -2], [0, 1, 0]])
    assert r.dtype.names == ("distance", "source", "line1", "line2", "x", "y")
    assert r["source"].tolist() == ["strip", "parallel"]
    assert r["distance"].tobytes() == s.answer([[1, 1, -2], [0, 1, 0]]).tobytes()
    r = cab.LineSet([[1, 0, 0]]).explain([[0, 1, 0]])
    assert r["source"][0] == "none" and r["distance"][0] == 1e200
    assert r["line1"][0] == -1 and r["line2"][0] == -1 and r["x"][0] == 0 and r["y"][0] == 0


def test_format_distance_prints_as_the_c_library():
    rng = random.Random(9)
    values = [0.0, -0.0, 1e200, 1e200 / 3, 2**0.5, 5e-324, 1e-20, 5e-21, 0.5e-20, 1.5e-20, 2.5e-20,
              1.7976931348623157e308, float("inf"), -float("inf"), 123456789.125, -3.0]
    values += [rng.uniform(0, 1e9) for _ in range(300)] + [rng.random() * 10.0 ** rng.randint(-25, 300) for _ in range(300)]
    for d in values:
        assert cab.format_distance(d) == "%.20f" % d, d
    assert cab.format_distance(float("nan")) == "nan"
    assert cab.format_distance(np.float64(2.5)) == "2.50000000000000000000"


def test_the_gil_is_released_while_queries_compute():
    lines, queries = seeded(21, 400000, 60, 32767)
    s = cab.LineSet(lines)
    ticks = []
    stop = threading.Event()

    def count():
        while not stop.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0.001)

    t = threading.Thread(target=count)
    t.start()
    time.sleep(0.05)
    start = time.perf_counter()
    s.answer(queries, threads=1)
    end = time.perf_counter()
    stop.set()
    t.join()
    inside = [x for x in ticks if start + 0.005 < x < end - 0.005]
    assert end - start > 0.05, "the query should take long enough to see the other thread"
    assert len(inside) >= 10, (end - start, len(inside))


def test_a_line_set_pickles_as_its_lines():
    import pickle

    lines, queries = seeded(23, 500, 10, 32767)
    s = cab.LineSet(lines)
    t = pickle.loads(pickle.dumps(s))
    assert t.lines.tolist() == s.lines.tolist() and t.answer(queries).tobytes() == s.answer(queries).tobytes()
    assert len(pickle.loads(pickle.dumps(cab.LineSet([])))) == 0
    for state in [(b"12345",), (b"", b""), ("abc",), ()]:
        with pytest.raises(ValueError, match="not a pickled line set"):
            cab.LineSet.__new__(cab.LineSet).__setstate__(state)
    with pytest.raises(TypeError):
        cab.format_distance("1.5")


def test_a_line_set_serves_several_python_threads_at_once():
    lines, queries = seeded(22, 20000, 24, 32767)
    s = cab.LineSet(lines)
    want = s.answer(queries, threads=1)
    results = [None] * 6

    def work(i):
        results[i] = s.answer(queries, threads=2)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(r.tobytes() == want.tobytes() for r in results)


@settings(max_examples=400, deadline=None)
@given(hnp.arrays(dtype=st.one_of(hnp.integer_dtypes(endianness="?"), hnp.unsigned_integer_dtypes(endianness="?")),
                  shape=hnp.array_shapes(min_dims=0, max_dims=3, min_side=0, max_side=5)),
       st.sampled_from(["plain", "reversed", "transposed", "strided", "read-only"]))
def test_any_integer_array_is_read_or_refused_by_name(a, layout):
    if layout == "reversed" and a.ndim:
        a = a[::-1]
    elif layout == "transposed":
        a = a.T
    elif layout == "strided" and a.ndim:
        a = a[::2]
    elif layout == "read-only":
        a.setflags(write=False)
    wide = a.astype(object)
    shaped = a.ndim == 2 and a.shape[1] == 3 or a.shape == (0,)
    fits = all(-(2**31) <= int(x) < 2**31 for x in wide.flat)
    try:
        s = cab.LineSet(a)
    except cab.InputError as e:
        assert not shaped or not fits, e
        assert str(e).startswith("lines: want an array of shape (n, 3)") if not shaped else "out of range" in str(e)
        return
    assert shaped and fits
    assert s.lines.tolist() == (wide.tolist() if a.ndim == 2 else [])
