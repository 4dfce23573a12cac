"""cab.complete_brute, complete_dp and complete_greedy: the programs' bytes on seeded
patterns (one process per pattern and --each over many), the plain step-by-step versions
on every pattern Hypothesis draws, the three ways in (one pattern, a sequence, one buffer
with offsets) alike; patterns the programs refuse or could not be given refused."""
import random
import threading
import time

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import cab
import plain
from conftest import run

COMPLETERS = [
    ("brackets_brute", cab.complete_brute, plain.brute),
    ("brackets_dp", cab.complete_dp, plain.dp),
    ("brackets_greedy", cab.complete_greedy, plain.greedy),
]
IDS = [name for name, _, _ in COMPLETERS]


def seeded_patterns(seed, count, longest, alphabet=b"()?", wildcards=None):
    rng = random.Random(seed)
    out = []
    for _ in range(count):
        n = rng.randint(0, longest)
        p = bytearray(rng.choice(alphabet) for _ in range(n))
        if wildcards is not None:  # at most this many '?' (brute's exhaustive range)
            for i in [i for i, ch in enumerate(p) if ch == 0x3F][wildcards:]:
                p[i] = rng.choice(b"()")
        out.append(bytes(p))
    return out


@pytest.mark.parametrize("name,complete,_", COMPLETERS, ids=IDS)
def test_each_pattern_as_the_program_completes_it(name, complete, _):
    patterns = seeded_patterns(1, 40, 40, b"()?()??x", wildcards=14)
    patterns += [b"", b"?", b"??", b"(?)?", b"((?)", b"()?)", b"?(?)?", b"))((", b"ab?c", b"(?\x00??", b"\x00?",
                 bytes(range(33, 256))]
    for p in patterns:
        assert complete(p) == run(name, p)[1], p


@pytest.mark.parametrize("name,complete,_", COMPLETERS, ids=IDS)
def test_lists_and_buffers_as_each_completes_them(name, complete, _):
    patterns = seeded_patterns(2, 5000, 24, wildcards=12) + [b"\x80\xff?", b"?\x00(", b"\x00"]
    text = b"\n".join(patterns) + b"\n"
    # --each skips empty tokens; the module completes an empty pattern to b"".
    want = run(name, text, "--each")[1].split(b"\n")[:-1]
    got = complete(patterns)
    assert [g for g, p in zip(got, patterns) if p] == want
    assert complete(tuple(p.decode("latin-1") if p.isascii() else p for p in patterns)) == got
    assert complete(iter(patterns)) == got
    assert complete([bytearray(p) for p in patterns]) == got
    assert complete(np.array(patterns[:50], dtype=object)) == got[:50]
    # One buffer with offsets: each completion in its pattern's place; after a zero byte
    # that ends a pattern, the pattern's bytes as they were.
    data = b"".join(patterns)
    offsets = np.cumsum([0] + [len(p) for p in patterns])
    out = complete(data, offsets)
    for k, p in enumerate(patterns):
        assert out[offsets[k]:offsets[k + 1]] == got[k] + p[len(got[k]):]
    for kind in (np.uint32, np.int64, ">i8"):
        assert complete(np.frombuffer(data, dtype=np.uint8), offsets.astype(kind)) == out
    assert complete(memoryview(data), list(offsets)) == out
    assert complete(data[:10], [3, 3, 7]) == data[:3] + complete(data[3:7]) + data[7:10]


@pytest.mark.parametrize("name,complete,reference", COMPLETERS, ids=IDS)
@settings(max_examples=600, deadline=None)
@given(st.binary(max_size=24).map(lambda b: bytes(b"()?"[x % 3] if x < 200 else x for x in b).replace(b" ", b"x")))
def test_plain_versions_agree(name, complete, reference, p):
    # Whitespace is no part of a pattern; each other byte stands for itself.
    p = bytes(x if x not in b" \t\n\v\f\r" else 0x78 for x in p)
    assert complete(p) == reference(p)


def test_plain_versions_agree_on_longer_patterns():
    for p in seeded_patterns(3, 300, 300, b"()??()?"):
        assert cab.complete_greedy(p) == plain.greedy(p), p
        if len(p) <= 120:
            assert cab.complete_dp(p) == plain.dp(p), p


def test_the_documented_completions():
    table = {
        cab.complete_dp: {b"?": b"(", b"??": b"()", b"???": b"(()", b"????": b"(())", b"?(": b"((",
                          b"(?": b"()", b"?)": b"()", b"(??": b"(()", b"((??": b"(())", b"??((": b"()((",
                          b")??(": b")()(", b"??))": b"(())", b"(?a": b"((a", b"?a?": b"(a)",
                          b"()?)": b"()))", b"?)?)": b"()))", b"))?": b")))"},
        cab.complete_greedy: {b"?": b"(", b"??": b"()", b"???": b"(()", b"????": b"(())", b"(?": b"()",
                              b"(??": b"()(", b"((??": b"(())", b"?)(?": b"()()", b"((?)": b"((()",
                              b"??()": b"((()", b")?(": b")((", b"a?b": b"a(b", b"(a)": b"(a)"},
        cab.complete_brute: {b"??": b"()", b"(?)?": b"(())", b"?": b"(", b"(??": b"()(", b"??)": b"(()",
                             b"????": b"()()", b"?(?)?": b"(())(", b"ab?c": b"ab(c", b"))((": b"))(("},
    }
    for complete, cases in table.items():
        for p, want in cases.items():
            assert complete(p) == want and complete(p.decode()) == want, (complete, p)


def test_limits_and_zero_bytes_as_the_programs():
    for name, complete, limit in [("brackets_dp", cab.complete_dp, 29999),
                                  ("brackets_greedy", cab.complete_greedy, 5999999)]:
        p = b"(?" * (limit // 2) + b"?" * (limit % 2)
        assert complete(p) == run(name, p)[1]
        status, out, err = run(name, p + b"?", check=False)
        with pytest.raises(cab.InputError) as e:
            complete(p + b"?")
        assert status == 1 and out == b"" and err.decode() == f"{name}: {e.value}\n"
        assert e.value.index is None
        # In a sequence, the pattern by its number from 1, as --each words it.
        status, out, err = run(name, b"?? " + p + b"?", "--each", check=False)
        with pytest.raises(cab.InputError) as e:
            complete([b"??", p + b"?"])
        assert err.decode() == f"{name}: {e.value}\n" and e.value.index == 1
        with pytest.raises(cab.InputError, match="^pattern 2: "):
            complete(b"??" + p + b"?", [0, 2, limit + 3])
        # The limit counts the whole token, even past a zero byte that ends the pattern.
        with pytest.raises(cab.InputError):
            complete(b"?\x00" + p)
        assert complete(b"(?\x00?" + b"?" * 100) == b"()"
    # brackets_brute has no limit and keeps zero bytes; beyond 30 wildcards it still
    # completes with the most pairs.
    assert cab.complete_brute(b"(?\x00?") == b"()\x00(" == run("brackets_brute", b"(?\x00?")[1]
    p = b"?" * 40 + b")" * 3
    assert cab.complete_brute(p) == run("brackets_brute", p)[1]
    assert plain.matched_pairs(cab.complete_brute(p)) == 21


@pytest.mark.parametrize("name,complete,_", COMPLETERS, ids=IDS)
def test_what_no_program_takes_as_a_pattern(name, complete, _):
    for p in [b" ?", b"? ", b"(\t)", b"\n", "é?", "?\u0100"]:
        with pytest.raises(cab.InputError) as e:
            complete(p)
        assert e.value.index is None and str(e.value).startswith("the pattern")
        with pytest.raises(cab.InputError) as e:
            complete([b"??", b"(", p])
        assert e.value.index == 2 and str(e.value).startswith("pattern 3")
    with pytest.raises(cab.InputError, match="^pattern 2: whitespace at byte 2"):
        complete(b"??(? ?", [0, 2, 6])
    for bad in [5, None, 1.5, [b"?", 7], [None]]:
        with pytest.raises(TypeError):
            complete(bad)
    for data, offsets in [(b"??", [0, 3]), (b"??", [1, 0]), (b"??", [-1, 1]), (b"??", []), (b"??", [[0, 1]])]:
        with pytest.raises(ValueError, match="^offsets"):
            complete(data, offsets)
    with pytest.raises(TypeError, match="^offsets"):
        complete(b"??", [0.0, 2.0])
    with pytest.raises(TypeError):
        complete(12, [0, 1])


def test_the_gil_is_released_while_patterns_complete():
    long = b"(?" * 2999999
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
    for _ in range(10):
        cab.complete_greedy(long)
    cab.complete_dp([b"?" * 29999] * 100)
    cab.complete_brute(long[:200000])
    end = time.perf_counter()
    stop.set()
    t.join()
    inside = [x for x in ticks if start + 0.005 < x < end - 0.005]
    assert end - start > 0.05
    assert len(inside) >= 10, (end - start, len(inside))


@settings(max_examples=600, deadline=None)
@given(st.binary(max_size=40).map(lambda b: bytes(b"()?"[x % 3] if x < 150 else x for x in b)))
def test_matched_pairs_against_the_plain_count_and_the_completers(p):
    assert cab.matched_pairs(p) == plain.matched_pairs(p)
    assert cab.matched_pairs(p.decode("latin-1")) == plain.matched_pairs(p)  # é and the like take no part
    p = bytes(x if x not in b" \t\n\v\f\r" else 0x78 for x in p)
    if p.count(b"?") <= 12:
        best = cab.matched_pairs(cab.complete_brute(p))
        assert best >= cab.matched_pairs(cab.complete_dp(p)) and best >= cab.matched_pairs(cab.complete_greedy(p))


def test_matched_pairs_of_the_documented_cases_and_of_many():
    cases = {b"": 0, b"))": 0, b"()": 1, b"(()": 1, b")(": 0, b"(())": 2, b"()()": 2, b"(a)": 1, b"?": 0,
             b"()))": 1, b"((()": 1, b"(" * 1000000 + b")" * 3000000: 1000000}
    for s, n in cases.items():
        assert cab.matched_pairs(s) == n and cab.matched_pairs(bytearray(s)) == n and cab.matched_pairs(memoryview(s)) == n
    assert cab.matched_pairs(list(cases)) == list(cases.values())
    assert cab.matched_pairs(("(é)", b"()")) == [1, 1]
    for bad in [5, None, [b"()", 3]]:
        with pytest.raises(TypeError):
            cab.matched_pairs(bad)
