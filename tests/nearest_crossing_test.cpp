// End-to-end behaviour of nearest_crossing, and differential tests of the library's
// search against the plain search on seeded random instances, shaped to take
// it down each of its paths: strip tests proven by one pair, full tests, re-sorting by
// comparison and by radix, large line sets, coefficients at the 32-bit edges, and two
// queries at once on one line set from two threads. A few seeded instances go through
// the program too, to show that it hands the records to the library and prints what it
// answers; reads across block boundaries are tested through the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <random>
#include <climits>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "nearest_crossing_naive.hpp"
#include "e2e.hpp"
#include "process.hpp"
#include "scratch.hpp"

#include <cab/integer_reader.hpp>
#include <cab/nearest_crossing.hpp>
#include "nearest_crossing/search/tuning.hpp"

namespace {

std::string fmt(double x) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.20lf\n", x);
    return buf;
}

const std::string e200 = fmt(1e200);
const std::string refused_broken = "nearest_crossing: query 1: input contract broken: ";
const std::string no_line = "m > 0 (no line of the set is non-parallel to the query)\n";
const std::string final_pair = "intersect(a[line1], b[line1], c[line1], a[line2], b[line2], c[line2], x, y) ";
const std::string pair_reason =
    "parallel lines that rounding orders differently on the strip's two edges, such as one line written twice with "
    "proportional coefficients";

const std::vector<e2e_case> e2e_cases = {
    {"sqrt2-rounded-once", "2 1\n1 0 0\n0 1 0\n1 1 -2\n", "1.41421356237309514547\n", "", 0},
    {"parallel-candidate", "2 1\n0 1 -3\n1 0 0\n0 1 0\n", "3.00000000000000000000\n", "", 0},
    {"vertical-query-keys-are-y", "2 1\n0 1 0\n1 -1 0\n1 0 -5\n", "5.00000000000000000000\n", "", 0},
    {"crossing-on-query-line", "2 1\n1 0 0\n0 1 0\n1 1 0\n", "0.00000000000000000000\n", "", 0},
    {"no-crossing-prints-1e200", "1 1\n1 0 0\n0 1 0\n", e200, "", 0},
    {"no-crossing-divided-by-norm", "1 1\n1 0 0\n0 2 0\n", fmt(1e200 / 2), "", 0},
    {"zero-line-never-crosses", "3 1\n0 0 5\n1 0 0\n0 1 0\n1 1 -2\n", "1.41421356237309514547\n", "", 0},
    {"identical-lines-never-pair", "3 1\n1 0 0\n1 0 0\n0 1 -7\n0 1 0\n", "7.00000000000000000000\n", "", 0},
    {"parallel-line-nearer-than-crossing", "3 1\n0 1 -1\n1 0 0\n1 -1 10\n0 1 0\n",
     "1.00000000000000000000\n", "", 0},
    {"three-queries-in-order", "3 3\n1 0 0\n0 1 0\n1 -1 0\n0 1 -5\n1 0 -5\n1 1 0\n",
     "5.00000000000000000000\n5.00000000000000000000\n0.00000000000000000000\n", "", 0},
    {"numbers-one-per-line", "3\n3\n1\n0\n0\n0\n1\n0\n1\n-1\n0\n0\n1\n-5\n1\n0\n-5\n1\n1\n0\n",
     "5.00000000000000000000\n5.00000000000000000000\n0.00000000000000000000\n", "", 0},
    {"numbers-on-one-line-other-whitespace", "3\t3\v1 0 0\f0 1 0\r1 -1 0 0 1 -5 1 0 -5 1 1 0",
     "5.00000000000000000000\n5.00000000000000000000\n0.00000000000000000000\n", "", 0},
    {"signs-on-numbers", "2 +1\n+1 -0 0\n0 +1 -0\n+1 +1 -2\n", "1.41421356237309514547\n", "", 0},
    {"empty-input", "", "", "", 0},
    {"whitespace-only", " \n\t\n", "", "", 0},
    {"no-queries", "2 0\n1 0 0\n0 1 0\n", "", "", 0},
    {"no-lines-no-queries", "0 0\n", "", "", 0},
    {"negative-query-count", "2 -3\n1 0 0\n0 1 0\n1 1 -2\n", "", "", 0},
    // Input that holds more than whitespace must start with the two counts.
    {"count-not-an-integer", "x 1\n1 0 0\n1 1 -2\n", "",
     "nearest_crossing: the input does not start with the line and query counts\n", 1},
    {"query-count-not-an-integer", "2 x\n1 0 0\n0 1 0\n", "",
     "nearest_crossing: the input does not start with the line and query counts\n", 1},
    {"trailing-garbage-after-queries", "2 1\n1 0 0\n0 1 0\n1 1 -2\nhello", "1.41421356237309514547\n", "", 0},
    // A line record cut short is refused before any answer.
    {"line-record-cut-short-by-end", "2 1\n1 0 0\n0 1", "",
     "nearest_crossing: line record 2: incomplete line record\n", 1},
    // A token that is no number is named, as a glued number is.
    {"line-record-word", "2 1\n1 0 0\n0 1 x 1 1 -2\n", "",
     "nearest_crossing: line record 2: not an integer: 'x'\n", 1},
    {"line-record-word-in-the-middle", "2 1\n1 abc 0\n0 1 0\n1 1 -2\n", "",
     "nearest_crossing: line record 1: not an integer: 'abc'\n", 1},
    {"negative-line-count", "-5 2\n1 0 0\n", "", "nearest_crossing: the number of lines is negative: -5\n", 1},
    {"negative-line-count-of-one", "-1 0\n", "", "nearest_crossing: the number of lines is negative: -1\n", 1},
    {"minus-zero-line-count", "-0 0\n", "", "", 0},
    {"query-cut-short-by-end-of-input", "2 2\n1 0 0\n0 1 0\n1 1 -2\n1 1",
     "1.41421356237309514547\n", "nearest_crossing: query 2: incomplete query record\n", 1},
    {"query-sign-alone", "2 2\n1 0 0\n0 1 0\n1 1 -2\n1 - 1",
     "1.41421356237309514547\n", "nearest_crossing: query 2: not an integer: '-'\n", 1},
    {"query-sign-alone-at-the-end", "2 2\n1 0 0\n0 1 0\n1 1 -2\n1 1 +",
     "1.41421356237309514547\n", "nearest_crossing: query 2: not an integer: '+'\n", 1},
    {"contract-no-lines", "0 1\n1 1 1\n", "", refused_broken + no_line, 1},
    {"contract-zero-query-line", "2 1\n1 0 0\n0 1 0\n0 0 1\n", "", refused_broken + no_line, 1},
    {"contract-all-parallel", "2 2\n1 0 0\n2 0 3\n0 1 -1\n1 0 0\n", e200,
     "nearest_crossing: query 2: input contract broken: " + no_line, 1},
    {"contract-only-zero-lines", "1 1\n0 0 3\n1 1 1\n", "", refused_broken + no_line, 1},
    // Two distinct parallel lines 1.7e-7 apart, whose crossings with the edges near
    // x = 1e9 round into the other order on one edge; then such a pair among others.
    {"contract-parallel-pair-named", "3 1\n4194303 4194303 -1\n4194303 4194303 0\n1 0 0\n1 -1 2147483647\n", "",
     refused_broken + final_pair + "(line records 1 and 2: " + pair_reason + ")\n", 1},
    {"contract-pair-named-after-an-answer", "4 2\n1 0 0\n4194303 4194303 -1\n0 1 0\n4194303 4194303 0\n1 1 -2\n1 -1 2147483647\n",
     "1.41421339378566091050\n",
     "nearest_crossing: query 2: input contract broken: " + final_pair + "(line records 2 and 4: " + pair_reason + ")\n", 1},
    {"too-many-lines", "1000101 1\n1 0 0\n", "",
     "nearest_crossing: 1000101 lines exceed the limit of 1000100\n", 1},
    {"line-count-out-of-range", "2147483648 1\n", "",
     "nearest_crossing: the number of lines is out of range\n", 1},
    {"query-count-out-of-range", "1 -2147483649\n", "",
     "nearest_crossing: the number of queries is out of range\n", 1},
    {"line-record-out-of-range", "2 1\n1 0 0\n0 99999999999999999999 0\n1 1 -2\n", "",
     "nearest_crossing: line record 2: number out of range\n", 1},
    {"query-out-of-range", "2 2\n1 0 0\n0 1 0\n1 1 -2\n1 1 2147483648\n", "1.41421356237309514547\n",
     "nearest_crossing: query 2: number out of range\n", 1},
    {"int32-edges-accepted", "2 1\n1 0 -2147483648\n0 1 2147483647\n0 1 0\n",
     "2147483647.00000000000000000000\n", "", 0},
    // Beyond the exact range the products are formed in 64 bits: 65536 * 65536 must not
    // wrap to 0 and make every line parallel to the query.
    {"parallel-test-without-wraparound", "2 1\n1 0 0\n0 65536 0\n65536 0 -65536\n",
     "1.00000000000000000000\n", "", 0},
    // u*u + v*v = 3.2e9 does not fit 32 bits; it must not turn negative and print nan.
    {"norm-without-wraparound", "2 1\n1 0 0\n0 1 0\n40000 40000 -80000\n",
     "1.41421356237309514547\n", "", 0},
};

class e2e : public testing::TestWithParam<e2e_case> {};

TEST_P(e2e, exact_output) { expect_e2e(NEAREST_CROSSING, GetParam()); }

INSTANTIATE_TEST_SUITE_P(nearest_crossing, e2e, testing::ValuesIn(e2e_cases), e2e_name);

struct instance {
    std::vector<nc_line> lines, queries;
    std::string input() const {
        std::ostringstream s;
        s << lines.size() << ' ' << queries.size() << '\n';
        for (const nc_line& l : lines) s << l[0] << ' ' << l[1] << ' ' << l[2] << '\n';
        for (const nc_line& l : queries) s << l[0] << ' ' << l[1] << ' ' << l[2] << '\n';
        return s.str();
    }
};

cab::status make_set(const std::vector<nc_line>& lines, cab::line_set& set) {
    std::vector<cab::line> ls;
    for (const nc_line& l : lines) ls.push_back({l[0], l[1], l[2]});
    return set.assign(ls.data(), ls.size());
}

// The program's message for query number k (from 1) that ended with s.
std::string message(size_t k, const cab::status& s) {
    std::string m = "nearest_crossing: query " + std::to_string(k) + ": ";
    const std::string pair = s.pair[0] > 0 ? "line records " + std::to_string(s.pair[0]) + " and " +
                                                 std::to_string(s.pair[1]) + ": "
                                           : "";
    m += s.code == cab::errc::contract_broken
             ? "input contract broken: " + std::string(s.detail ? s.detail : "(no condition)") + " (" + pair +
                   (s.reason ? s.reason : "no reason") + ")"
             : "failed with status " + std::to_string(static_cast<int>(s.code));
    return m + "\n";
}

// An answer of explain() as --explain prints it.
std::string explained_line(const cab::crossing_answer& a) {
    return nc_explained_line(a.distance, cab::source_name(a.source), a.line1, a.line2, a.x, a.y);
}

// What the program writes for queries on set, computed in process: each answer as
// "%.20lf\n"; on a failed status the program's message, and no further queries. Each
// query also goes through explain(), on a query object of its own, which must fail
// alike or give the same distance, into explained.
// With tune, answer() runs with that tuning on threads threads, explain() with it on one.
nc_expect answers(const cab::line_set& set, const std::vector<nc_line>& queries,
                  const cab::detail::tuning* tune = nullptr, int threads = 1) {
    nc_expect r;
    cab::crossing_query query(set, threads), explaining(set);
    if (tune && !(cab::detail::tune(query, *tune).ok() && cab::detail::tune(explaining, *tune).ok())) {
        r.err = "tune failed\n";
        r.status = 1;
        return r;
    }
    for (size_t k = 0; k < queries.size(); ++k) {
        double distance = 0;
        cab::status s = query.answer(queries[k][0], queries[k][1], queries[k][2], distance);
        cab::crossing_answer why;
        cab::status se = explaining.explain(queries[k][0], queries[k][1], queries[k][2], why);
        if (!s.ok() || !se.ok()) {
            r.err = message(k + 1, s);
            if (se.code != s.code || (s.detail && se.detail && std::string(s.detail) != se.detail) ||
                (s.reason && se.reason && std::string(s.reason) != se.reason))
                r.err += "explain() ended otherwise: " + message(k + 1, se);
            r.status = 1;
            return r;
        }
        r.out += fmt(distance);
        r.explained += explained_line(why);
        if (fmt(why.distance) != fmt(distance)) r.explained += "explain() gave another distance\n";
    }
    return r;
}

nc_expect answers(const instance& t, const cab::detail::tuning* tune = nullptr, int threads = 1) {
    cab::line_set set;
    cab::status s = make_set(t.lines, set);
    if (!s.ok()) return {"", "line_set::assign failed\n", 1};
    return answers(set, t.queries, tune, threads);
}

std::string shown(const instance& t) {
    return t.lines.size() > 5000 ? "(" + std::to_string(t.lines.size()) + " lines)\n" : t.input();
}

// got.explained is compared where it is known: from explain() or the program's --explain.
void expect_same(const instance& t, const nc_expect& want, const nc_expect& got, const std::string& what) {
    ASSERT_TRUE(got.out == want.out && got.err == want.err && got.status == want.status)
        << what << "\ninput:\n" << shown(t) << "want:\n" << want.out << want.err
        << "got (status " << got.status << "):\n" << got.out << got.err;
    ASSERT_TRUE(got.explained.empty() || got.explained == want.explained)
        << what << ", explained\ninput:\n" << shown(t) << "want:\n" << want.explained
        << "got:\n" << got.explained;
}

// A line set proportional to one line breaks the contract in the final test: every query
// of a small grid against that set, the library in process, the first that breaks it
// also through the program.
TEST(nearest_crossing, contract_proportional_lines_reported) {
    instance t{{{1, 2, 3}, {3, 6, 9}, {2, -1, 4}}, {}};
    int broken = 0;
    for (int u = -4; u <= 4; ++u)
        for (int v = -4; v <= 4; ++v)
            for (int w = -6; w <= 6; ++w) {
                instance one{t.lines, {{u, v, w}}};
                nc_expect want = nearest_crossing_naive(one.lines, one.queries);
                expect_same(one, want, answers(one), "in process");
                if (HasFatalFailure()) return;
                if (want.status == 0 || broken++ > 0) continue;
                run_result r = run_program(NEAREST_CROSSING, one.input());
                expect_same(one, want, {r.out, r.err, r.status}, "through the program");
            }
    EXPECT_GT(broken, 0);
}

nc_line random_query(std::mt19937& gen, int range) {
    std::uniform_int_distribution<int> coef(-range, range);
    nc_line l = {coef(gen), coef(gen), coef(gen)};
    int shape = std::uniform_int_distribution<int>(0, 5)(gen);
    if (shape == 0) l[1] = 0;  // vertical
    if (shape == 1) l[0] = 0;  // horizontal
    if (l[0] == 0 && l[1] == 0) l[0] = 1;
    return l;
}

// Small ranges make ties, parallel and concurrent lines, crossings on the query line,
// zero lines and vertical or horizontal queries common; wide ones test the arithmetic.
instance random_instance(std::mt19937& gen, int range, int max_lines, int max_queries,
                         int min_lines = 1) {
    std::uniform_int_distribution<int> coef(-range, range);
    instance t;
    int n = std::uniform_int_distribution<int>(min_lines, max_lines)(gen);
    int q = std::uniform_int_distribution<int>(1, max_queries)(gen);
    for (int i = 0; i < n; ++i) t.lines.push_back({coef(gen), coef(gen), coef(gen)});
    for (int i = 0; i < q; ++i) t.queries.push_back(random_query(gen, range));
    return t;
}

// Lines through one point, and a few strays: every pair of the pencil crosses at that
// point, so the bisection closes in on its distance and many strip tests answer "orders
// equal", and past the point one edge sees the lines in reverse. These drive the full
// test, the re-sorting of the edge order and both ways of sorting it.
// With distinct, no two lines of the pencil share a direction, which keeps the input
// contract; without, lines written with proportional coefficients come up too.
instance pencil_instance(std::mt19937& gen, int range, int lines, int strays, int max_queries,
                         bool distinct = false) {
    std::uniform_int_distribution<int> coef(-range, range), at(-20, 20);
    instance t;
    int px = at(gen), py = at(gen);
    std::set<std::pair<int, int>> seen;
    while (static_cast<int>(t.lines.size()) < lines) {
        int a = coef(gen), b = coef(gen), g = std::gcd(a, b);
        if (g == 0) continue;
        int da = a / g, db = b / g;  // the direction, with a sign of its own
        if (da < 0 || (da == 0 && db < 0)) da = -da, db = -db;
        if (distinct && !seen.insert({da, db}).second) continue;
        t.lines.push_back({a, b, -(a * px + b * py)});
    }
    for (int i = 0; i < strays; ++i) t.lines.push_back({coef(gen), coef(gen), coef(gen) * 20});
    std::shuffle(t.lines.begin(), t.lines.end(), gen);
    int q = std::uniform_int_distribution<int>(1, max_queries)(gen);
    for (int i = 0; i < q; ++i) t.queries.push_back(random_query(gen, range));
    return t;
}

template <class make_instance>
void differential(unsigned seed0, int count, make_instance make) {
    for (int k = 0; k < count; ++k) {
        unsigned seed = seed0 + static_cast<unsigned>(k);
        std::mt19937 gen(seed);
        instance t = make(gen);
        expect_same(t, nearest_crossing_naive(t.lines, t.queries), answers(t), "seed " + std::to_string(seed));
        if (testing::Test::HasFatalFailure()) return;
    }
}

void differential(unsigned seed0, int count, int range, int max_lines, int max_queries,
                  int min_lines = 1) {
    differential(seed0, count, [&](std::mt19937& gen) {
        return random_instance(gen, range, max_lines, max_queries, min_lines);
    });
}

TEST(nearest_crossing_differential, small_coefficients) { differential(1000, stress_count(15000), 5, 12, 5); }
TEST(nearest_crossing_differential, tiny_coefficients_many_lines) { differential(5000, stress_count(5000), 2, 40, 4); }
TEST(nearest_crossing_differential, medium_coefficients) { differential(20000, stress_count(8000), 100, 30, 4); }
TEST(nearest_crossing_differential, wide_coefficients) { differential(40000, stress_count(8000), 32767, 30, 4); }
TEST(nearest_crossing_differential, many_lines) { differential(60000, stress_count(30), 1000, 3000, 3); }

TEST(nearest_crossing_differential, pencils) {
    differential(70000, stress_count(6000), [](std::mt19937& gen) {
        int range = std::uniform_int_distribution<int>(0, 1)(gen) ? 6 : 1000;
        int lines = std::uniform_int_distribution<int>(2, 40)(gen);
        return pencil_instance(gen, range, lines, std::uniform_int_distribution<int>(0, 3)(gen), 5);
    });
}

// The thresholds at which the search changes its method made small (tuning.hpp), so that
// sets of a few dozen lines take the paths of a million: groups tested by full_test, the
// passes in base order, radix sorts of narrow and wide digits, the top-digit-first sort of
// a coarse base order, the gather, sorts and walks in parts of a few lines each on up to
// 16 threads (more parts than threads, too) and the walks on two, here on real threads
// (the thread sanitizer build runs this test) and with the parts in turn.
TEST(nearest_crossing_differential, tuned_thresholds_on_many_threads) {
    for (int k = 0; k < stress_count(5000); ++k) {
        const unsigned seed = 90000 + static_cast<unsigned>(k);
        std::mt19937 gen(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
        cab::detail::tuning tune;
        tune.sorted_below = pick(1, 8);
        tune.group_max = pick(1, 8);
        tune.few_run = pick(1, 6);
        tune.radix_from = pick(1, 12);
        tune.ordered_from = pick(1, 16);
        tune.split_from = static_cast<std::size_t>(pick(1, 16));
        tune.narrow_bits = pick(1, 11);
        tune.wide_from = pick(0, 1) ? pick(1, 40) : tune.wide_from;
        tune.wide_bits = pick(0, 7) ? 4 : 16;
        tune.base_bits = pick(0, 1) ? 8 : 32;
        tune.dense_share = pick(1, 16);
        tune.busy_share = pick(1, 32);
        tune.part_lines = static_cast<std::size_t>(pick(1, 8));
        tune.serial_parts = pick(0, 1);
        tune.small_max = pick(0, 1) ? 0 : pick(1, 40);
        const int threads = pick(0, 2) ? pick(1, 3) : pick(4, 16);
        instance t = pick(0, 1) ? random_instance(gen, pick(0, 1) ? 5 : 1000, 40, 3)
                                : pencil_instance(gen, pick(0, 1) ? 6 : 1000, pick(2, 40), pick(0, 3), 3);
        expect_same(t, nearest_crossing_naive(t.lines, t.queries), answers(t, &tune, threads),
                    "seed " + std::to_string(seed) + ", " + std::to_string(threads) + " threads");
        if (testing::Test::HasFatalFailure()) return;
    }
}

// The search of small sets (small.cpp) at every size it takes, up to small_cap lines,
// against the plain search and against the search of larger sets on the same instance
// (small_max 0), answers and --explain alike: random lines with ties (small
// coefficients), wide ones, parallel lines, lines through one point, and vertical and
// horizontal queries among the rest.
TEST(nearest_crossing_differential, small_sets_every_size) {
    cab::detail::tuning all, none;
    all.small_max = cab::detail::small_cap;
    none.small_max = 0;
    for (int n = 1; n <= cab::detail::small_cap; ++n) {
        for (int k = 0; k < stress_count(100); ++k) {
            const unsigned seed = 95000 + static_cast<unsigned>(n * 1000 + k);
            std::mt19937 gen(seed);
            const int shape = k % 4;
            instance t;
            if (shape == 3 && n >= 2) {
                t = pencil_instance(gen, k % 8 < 4 ? 6 : 1000, n - n / 4, n / 4, 4);
            } else {
                const int range = shape == 0 ? 3 : shape == 1 ? 30 : 32767;
                t = random_instance(gen, range, n, 4, n);
                // Parallel lines: a direction repeated with other constants.
                if (shape == 2)
                    for (int i = 1; i < n; i += 3) t.lines[i] = {t.lines[0][0], t.lines[0][1], t.lines[i][2]};
            }
            const std::string what = "seed " + std::to_string(seed) + ", " + std::to_string(n) + " lines";
            const nc_expect want = nearest_crossing_naive(t.lines, t.queries);
            expect_same(t, want, answers(t, &all), what);
            if (HasFatalFailure()) return;
            nc_expect other = answers(t, &none);
            expect_same(t, other, answers(t, &all), what + ", against the search of larger sets");
            if (HasFatalFailure()) return;
        }
    }
}

// Sets of 1,024 lines and more sort by radix rather than by comparison.
TEST(nearest_crossing_differential, large_pencils) {
    differential(80000, stress_count(20), [](std::mt19937& gen) { return pencil_instance(gen, 1000, 2500, 0, 4, true); });
}

TEST(nearest_crossing_differential, ten_thousand_lines) {
    differential(90000, stress_count(4), 32767, 12000, 3, 10000);
    differential(90100, stress_count(4), 30, 12000, 3, 10000);  // ties everywhere
    differential(90200, stress_count(2), [](std::mt19937& gen) { return pencil_instance(gen, 30000, 10000, 0, 3, true); });
}

// Coefficients at the ends of the 32-bit range, beyond the exact range: still the same
// bytes as the plain search.
TEST(nearest_crossing, extreme_coefficients_match_plain_search) {
    const int lo = INT_MIN, hi = INT_MAX;
    std::vector<nc_line> lines = {{1, lo, 0}, {1, 0, 0}, {lo, 1, 5}, {hi, lo, hi}, {0, hi, lo}};
    std::vector<nc_line> queries = {{1, 1, 0}, {0, 1, 3}, {1, 0, 2}, {lo, 1, hi}, {hi, hi, lo}, {lo, 0, 0}, {lo, lo, lo}};
    for (const nc_line& query : queries) {
        instance t{lines, {query}};
        expect_same(t, nearest_crossing_naive(t.lines, t.queries), answers(t), "in process");
        run_result r = run_program(NEAREST_CROSSING, t.input());
        expect_same(t, nearest_crossing_naive(t.lines, t.queries), {r.out, r.err, r.status}, "through the program");
    }
}

// Every coefficient drawn from the 32-bit edges and their neighbours, the square root of
// the exact range, and small values: the plain search must not overflow, and the library
// gives its bytes.
TEST(nearest_crossing_differential, edge_coefficients) {
    const int picks[] = {INT_MIN, INT_MIN + 1, -65536, -46341, -46340, -32768, -32767, -2, -1, 0,
                         1, 2, 32767, 32768, 46340, 46341, 65536, INT_MAX - 1, INT_MAX};
    differential(95000, stress_count(3000), [&](std::mt19937& gen) {
        std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof picks / sizeof *picks) - 1), small(-3, 3);
        auto coef = [&] { return gen() % 3 ? picks[pick(gen)] : small(gen); };
        instance t;
        int n = std::uniform_int_distribution<int>(1, 8)(gen), q = std::uniform_int_distribution<int>(1, 3)(gen);
        for (int i = 0; i < n; ++i) t.lines.push_back({coef(), coef(), coef()});
        for (int i = 0; i < q; ++i) t.queries.push_back({coef(), coef(), coef()});
        return t;
    });
}

// Lines one step off the direction of a query far from the origin have keys that are the
// small difference of two large terms: their double forms are wide and reach back
// across those of the steep lines that cross the query line next to them, so the strip
// test has to regroup the base order.
instance wide_instance(std::mt19937& gen, int min_steep, int max_steep) {
    std::uniform_int_distribution<int> big(-10000, 10000), steep(-1000, 1000), off(-3, 3), far(-100000, 100000);
    instance t;
    // The query direction (u, v) and a neighbour (s, r) with u*r - v*s = 1, by the
    // extended Euclidean algorithm: x*u + y*v = 1, so (s, r) = (-y, x).
    int u = 0, v = 0;
    while (u == 0 || v == 0 || std::gcd(u, v) != 1) u = big(gen), v = big(gen);
    long long x0 = 1, x1 = 0, y0 = 0, y1 = 1, r0 = u, r1 = v;
    while (r1 != 0) {
        long long k = r0 / r1;
        r0 -= k * r1, x0 -= k * x1, y0 -= k * y1;
        std::swap(r0, r1), std::swap(x0, x1), std::swap(y0, y1);
    }
    int s = static_cast<int>(-y0 * r0), r = static_cast<int>(x0 * r0);
    // A point far out on the query line, and lines through points next to it.
    int px = far(gen), py = far(gen);
    long long w = -(static_cast<long long>(u) * px + static_cast<long long>(v) * py);
    auto through = [&](int a, int b) {
        long long c = -(static_cast<long long>(a) * px + static_cast<long long>(b) * py) + off(gen);
        if (c <= INT_MAX && c >= INT_MIN) t.lines.push_back({a, b, static_cast<int>(c)});
    };
    int wide = std::uniform_int_distribution<int>(1, 3)(gen);
    for (int i = 0; i < wide; ++i) through(u + (i % 2 ? -s : s), v + (i % 2 ? -r : r));
    int more = std::uniform_int_distribution<int>(min_steep, max_steep)(gen);
    for (int k = 0; k < more; ++k) through(steep(gen), steep(gen));
    if (t.lines.empty() || w > INT_MAX || w < INT_MIN) return random_instance(gen, 100, 10, 2);
    t.queries = {{u, v, static_cast<int>(w)}};
    return t;
}

TEST(nearest_crossing_differential, wide_double_forms) {
    differential(97000, stress_count(3000), [](std::mt19937& gen) { return wide_instance(gen, 2, 40); });
}

// The regrouping keeps the lowest interval ends once per block of lines and works out
// the rest within each block: thousands of lines make many blocks, and the wide forms
// reach back across their seams.
TEST(nearest_crossing_differential, wide_double_forms_over_many_lines) {
    differential(97500, stress_count(40), [](std::mt19937& gen) { return wide_instance(gen, 500, 4000); });
}

// Two queries at once on one line set, each thread with its own crossing_query and its
// own share of the queries: every answer is the plain search's, as if run alone.
TEST(nearest_crossing_differential, two_threads_on_one_line_set) {
    for (unsigned seed = 96000; seed < 96000 + static_cast<unsigned>(stress_count(20)); ++seed) {
        std::mt19937 gen(seed);
        instance t = seed % 2 ? random_instance(gen, 1000, 3000, 1, 1000)
                              : pencil_instance(gen, 1000, 1500, 3, 1, true);
        t.queries.clear();
        for (int i = 0; i < 8; ++i) t.queries.push_back(random_query(gen, 1000));
        cab::line_set set;
        ASSERT_TRUE(make_set(t.lines, set).ok());
        // The first thread takes the even queries, the second the odd ones, each with
        // one crossing_query whose scratch memory goes from query to query.
        std::vector<nc_expect> got(t.queries.size());
        auto run = [&](size_t first) {
            cab::crossing_query query(set);
            for (size_t k = first; k < t.queries.size(); k += 2) {
                double distance = 0;
                cab::status s = query.answer(t.queries[k][0], t.queries[k][1], t.queries[k][2], distance);
                got[k] = s.ok() ? nc_expect{fmt(distance), "", 0} : nc_expect{"", message(1, s), 1};
            }
        };
        std::thread a(run, 0), b(run, 1);
        a.join();
        b.join();
        for (size_t k = 0; k < t.queries.size(); ++k) {
            instance one{t.lines, {t.queries[k]}};
            expect_same(one, nearest_crossing_naive(one.lines, one.queries), got[k],
                        "seed " + std::to_string(seed) + ", query " + std::to_string(k + 1));
            if (HasFatalFailure()) return;
        }
    }
}

// Found by fuzzing: in the final test a group of close keys that differs was taken as
// the first difference before the lines after it were checked, and one of those reached
// back into it; the answer came from another pair than the plain search's.
TEST(nearest_crossing_differential, first_difference_waits_for_the_lines_after_it) {
    instance t;
    t.lines = {{-1685742693, -66, -1}, {-1, -1685127168, -1684340736}, {-2, -1685127168, -1684340736},
               {-4, -1685127168, -1684340736}, {0, 0, 0}, {-1685742693, -66, 0},
               {-1677721601, -12451841, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, 196607},
               {-16448254, -1995896577, -1}, {-256, -16122112, 1140810106}};
    t.queries = {{-1, -1, 0}};
    nc_expect want = nearest_crossing_naive(t.lines, t.queries);
    EXPECT_EQ(want.out, "0.00000000076969307309\n");
    expect_same(t, want, answers(t), "fuzz finding");
}

// One large query on two threads (the passes over 200,000 lines and more are split):
// the same answers as on one thread, and as the plain search where it is affordable.
TEST(nearest_crossing_differential, one_query_split_over_two_threads) {
    // Under the sanitizers, only the two instances that give both threads groups to test.
    const std::vector<unsigned> seeds =
        stress_count(5) == 5 ? std::vector<unsigned>{97000, 97001, 97002, 97003, 97004} : std::vector<unsigned>{97003, 97004};
    for (unsigned seed : seeds) {
        std::mt19937 gen(seed);
        // Past 2^18 lines, so that the radix sorts take their wide digits. The pencils
        // with few strays bring the last strip tests down to many groups of close keys
        // and to groups of most of the lines, which both threads share.
        instance t = seed == 97001   ? pencil_instance(gen, 30000, 280000, 50, 1, true)
                     : seed == 97003 ? pencil_instance(gen, 32767, 250000, 2, 1, true)
                                     : random_instance(gen, seed == 97000 ? 32767 : 300, 300000, 1, 300000);
        t.queries = {random_query(gen, 1000), random_query(gen, 1000)};
        // Query lines through many crossings of lines with small coefficients: the last
        // test finds many groups that differ, on both threads, and only the first counts.
        // Lines written with proportional coefficients are dropped, to keep the input
        // contract, and lines parallel to the queries, whose crossings would answer.
        if (seed == 97004) {
            std::set<nc_line> seen;
            std::vector<nc_line> kept;
            for (const nc_line& l : t.lines) {
                int g = std::gcd(std::gcd(l[0], l[1]), l[2]);
                if (g == 0 || l[0] == l[1] || 2 * l[1] == -3 * l[0]) continue;
                nc_line key = {l[0] / g, l[1] / g, l[2] / g};
                if (key[0] < 0 || (key[0] == 0 && (key[1] < 0 || (key[1] == 0 && key[2] < 0))))
                    key = {-key[0], -key[1], -key[2]};
                if (seen.insert(key).second) kept.push_back(l);
            }
            t.lines = kept;
            t.queries = {{1, 1, 0}, {2, -3, 1}};
        }
        cab::line_set set;
        ASSERT_TRUE(make_set(t.lines, set).ok());
        cab::crossing_query one(set, 1), two(set, 2);
        for (size_t k = 0; k < t.queries.size(); ++k) {
            double d1 = 0, d2 = 0;
            cab::status s1 = one.answer(t.queries[k][0], t.queries[k][1], t.queries[k][2], d1);
            cab::status s2 = two.answer(t.queries[k][0], t.queries[k][1], t.queries[k][2], d2);
            nc_expect got1 = s1.ok() ? nc_expect{fmt(d1), "", 0} : nc_expect{"", message(1, s1), 1};
            nc_expect got2 = s2.ok() ? nc_expect{fmt(d2), "", 0} : nc_expect{"", message(1, s2), 1};
            std::string what = "seed " + std::to_string(seed) + ", query " + std::to_string(k + 1);
            EXPECT_EQ(got1.out, got2.out) << what;
            EXPECT_EQ(got1.err, got2.err) << what;
            // The crossing too: on two threads the first differing group may be found by
            // either thread, and must still be the first in base order.
            cab::crossing_answer why1, why2;
            if (one.explain(t.queries[k][0], t.queries[k][1], t.queries[k][2], why1).ok() &&
                two.explain(t.queries[k][0], t.queries[k][1], t.queries[k][2], why2).ok()) {
                EXPECT_EQ(explained_line(why1), explained_line(why2)) << what;
            }
            if (stress_count(5) == 5 && k == 0) {  // the plain search takes seconds here
                instance q1{t.lines, {t.queries[k]}};
                expect_same(q1, nearest_crossing_naive(q1.lines, q1.queries), got2, what);
            }
        }
    }
}

// Lines through one point that is not a lattice point of small numbers, and queries at a
// generic slant, along an axis and vertical: in the last strip tests the keys of most
// lines agree to most of their bits, and the search passes over all of them in base order
// (from a copy of them in that order, packed or not), comparing the keys by quotients
// without their division. The same answers as the plain search, and on two threads as on
// one. The instance with close pairs of directions gives keys whose quotients cannot
// tell them apart, so that the exact keys decide there.
TEST(nearest_crossing_differential, lines_through_one_point_pass_in_base_order) {
    const int count = stress_count(5) == 5 ? 3 : 1;
    for (int shape = 0; shape < count; ++shape) {
        std::mt19937 gen(99000 + static_cast<unsigned>(shape));
        instance t;
        std::set<std::pair<int, int>> seen;
        // Through (px, py): a*x + b*y - (a*px + b*py) = 0. The second shape's constants
        // reach past 2^20, so that the copy of the lines cannot be packed.
        const int px = shape == 1 ? 3 : 0, py = shape == 1 ? 100000 : 1000;
        std::uniform_int_distribution<int> wide(-32767, 32767), steep(1, 32), small(-300, 300);
        while (t.lines.size() < 90000) {
            int a = shape == 2 ? small(gen) : wide(gen), b = shape == 2 ? small(gen) : steep(gen);
            int g = std::gcd(a, b);
            if (g == 0) continue;
            int da = a / g, db = b / g;
            if (da < 0 || (da == 0 && db < 0)) da = -da, db = -db;
            if (!seen.insert({da, db}).second) continue;
            t.lines.push_back({da, db, -(da * px + db * py)});
        }
        t.queries = {{17, -29, 12345}, {0, 1, 5}, {3, 0, -7}, {-1234, 567, 89}};
        if (count == 1) t.queries.resize(2);
        cab::line_set set;
        ASSERT_TRUE(make_set(t.lines, set).ok());
        nc_expect one = answers(set, t.queries);
        expect_same(t, nearest_crossing_naive(t.lines, t.queries), one, "shape " + std::to_string(shape));
        cab::crossing_query two(set, 2);
        std::string out;
        for (const nc_line& q : t.queries) {
            double d = 0;
            ASSERT_TRUE(two.answer(q[0], q[1], q[2], d).ok());
            out += fmt(d);
        }
        EXPECT_EQ(out, one.out) << "two threads, shape " << shape;
    }
}

// On sets large enough for its passes to split, the last strip test finds its first
// differing pair with each half of one backward pass on a thread of its own, and then
// corrects the first half's pair for the lines of the second. A fan of lines through one
// point, between two far families of parallel lines, is shifted along the base order so
// that the pair starts just before the middle (with the half before it in order, and
// not), and at the middle: the same pair, crossing and distance on two threads as on one.
TEST(nearest_crossing_differential, first_pair_split_at_the_middle) {
    const int fan = 60000, total = 210000, mid = total / 2;
    const nc_line q = {7, 33, 12345};
    std::mt19937 gen(99200);
    std::uniform_int_distribution<int> wide(-32767, 32767), steep(1, 32);
    std::vector<nc_line> through;
    std::set<std::pair<int, int>> seen;
    while (static_cast<int>(through.size()) < fan) {
        int a = wide(gen), b = steep(gen), g = std::gcd(a, b);
        if (!seen.insert({a / g, b / g}).second) continue;
        through.push_back({a / g, b / g, -(b / g) * 1000});
    }
    // Nearly parallel to the query and far from it, so that they cross the fan far
    // off: `below` of them meet the query line before every line of the fan, the rest
    // after (or the other way round: found below).
    auto lines_with = [&](int below) {
        std::vector<nc_line> ls = through;
        std::mt19937 g(99201);
        std::uniform_int_distribution<int> jitter(0, 999);
        for (int i = 0; i < total - fan; ++i)
            ls.push_back({q[0] * 1000 + (i < below ? 1 : -1), q[1] * 1000, 100000000 + 1000 * i + jitter(g)});
        std::shuffle(ls.begin(), ls.end(), std::mt19937(99202));
        return ls;
    };
    // Where a line meets the query line: the key it is sorted by there.
    auto meets = [&](const nc_line& l) {
        return (static_cast<long double>(l[1]) * q[2] - static_cast<long double>(q[1]) * l[2]) /
               (static_cast<long double>(l[0]) * q[1] - static_cast<long double>(l[1]) * q[0]);
    };
    auto position = [&](const std::vector<nc_line>& ls, int k) {
        const long double x = meets(ls[static_cast<size_t>(k)]);
        return static_cast<int>(std::count_if(ls.begin(), ls.end(), [&](const nc_line& l) { return meets(l) < x; }));
    };
    auto explained = [&](const std::vector<nc_line>& ls, int threads, cab::crossing_answer& why) {
        cab::line_set set;
        ASSERT_TRUE(make_set(ls, set).ok());
        cab::crossing_query query(set, threads);
        ASSERT_TRUE(query.explain(q[0], q[1], q[2], why).ok());
    };
    // The pair's place in the fan, from a first instance; the fan starts after the lines
    // that meet the query line before all of it.
    auto fan_start = [&](const std::vector<nc_line>& ls) {
        long double least = meets(through[0]);
        for (const nc_line& l : through) least = std::min(least, meets(l));
        return static_cast<int>(std::count_if(ls.begin(), ls.end(), [&](const nc_line& l) { return meets(l) < least; }));
    };
    auto pair_at = [&](const std::vector<nc_line>& ls, const cab::crossing_answer& a) {
        return std::min(position(ls, a.line1), position(ls, a.line2));
    };
    const int start = 75000;
    std::vector<nc_line> ls = lines_with(start);
    cab::crossing_answer found;
    explained(ls, 1, found);
    ASSERT_EQ(found.source, cab::crossing_source::strip);
    const int offset = pair_at(ls, found) - fan_start(ls);
    const bool family_first = fan_start(ls) == start;
    for (int at : {mid - 200, mid - 20, mid - 3, mid - 2, mid - 1, mid}) {
        const int below = family_first ? at - offset : total - fan - (at - offset);
        ls = lines_with(below);
        cab::crossing_answer one, two;
        explained(ls, 1, one);
        explained(ls, 2, two);
        ASSERT_EQ(pair_at(ls, one), at) << "the fixture's pair is not where it should be";
        EXPECT_EQ(explained_line(two), explained_line(one)) << "pair at base position " << at;
    }
}

// On sets large enough for its passes to split, the last strip test walks the base order
// on two threads, the second half as if the order began at the middle, and takes that
// half's results from where its walk meets the first half's. Shapes whose walks meet at
// once, late, never (a fan of lines through a point on the query line that runs from
// before the middle to the end of the order), and where the second half's first group
// differs but is not one of the real walk (tiny coefficients: then the walk goes on
// alone from where they meet), with the first differing pair in either half or across
// the middle: the same pair, crossing and distance on two threads as on one. Among
// parallel lines, a fan's group is the only one that differs, so that each place it can
// fall (the first half, across the middle, the second half, to the end) is the only
// place the answer can come from.
TEST(nearest_crossing_differential, first_pair_walk_on_two_threads) {
    const int total = 210001;
    std::uniform_int_distribution<int> wide(-32767, 32767), thousand(-1000, 1000), twenty(-20, 20),
        offset(-2000000, 2000000);
    auto random_lines = [](std::mt19937& g, int count, std::uniform_int_distribution<int>& coef) {
        std::vector<nc_line> ls;
        while (static_cast<int>(ls.size()) < count) {
            nc_line l = {coef(g), coef(g), coef(g)};
            if (l[0] != 0 || l[1] != 0) ls.push_back(l);
        }
        return ls;
    };
    // count lines through (3, 5) in distinct directions.
    auto fan = [](std::mt19937& g, int count, std::vector<nc_line>& ls) {
        std::uniform_int_distribution<int> a_of(-32767, 32767), b_of(-1000, 1000);
        std::set<std::pair<int, int>> seen;
        for (int made = 0; made < count;) {
            int a = a_of(g), b = b_of(g), gcd = std::gcd(a, b);
            if (gcd == 0 || !seen.insert({a / gcd, b / gcd}).second) continue;
            ls.push_back({a / gcd, b / gcd, -(3 * (a / gcd) + 5 * (b / gcd))});
            ++made;
        }
    };
    struct shape {
        std::string name;
        std::vector<nc_line> lines;
        std::vector<nc_line> queries;
    };
    std::vector<shape> shapes;
    std::mt19937 gen(99300);
    shapes.push_back({"uniform", random_lines(gen, total, wide), {{21918, -13717, 3548}, {-5, 7, 1}}});
    {
        std::mt19937 g(5);
        shapes.push_back({"uniform, the pair in the second half", random_lines(g, total, wide),
                          {{-28902, -15415, -241560}, {27619, 16708, 221560}, {1852, -15469, 98180}}});
    }
    shapes.push_back({"small coefficients", random_lines(gen, total, thousand), {{3, -7, 100}, {0, 1, 0}}});
    {
        std::mt19937 g(2);
        shapes.push_back({"tiny coefficients", random_lines(g, total, twenty),
                          {{-105, -39, -180}, {-233, 110, 120}, {266, 237, 2930}, {-65, 293, -60}}});
    }
    {
        // 30,000 lines through (3, 5), on the query line y = 5 (and near the others),
        // among random ones: one group of them at every strip test, wherever it falls.
        std::vector<nc_line> ls = random_lines(gen, total - 30000, wide);
        fan(gen, 30000, ls);
        std::shuffle(ls.begin(), ls.end(), gen);
        shapes.push_back({"through a point on the query", ls, {{0, 1, -5}, {1, 1, -8}, {2, -1, -2}}});
    }
    {
        // 110,000 through (3, 5) after 100,000 that meet y = 5 left of it.
        std::vector<nc_line> ls;
        while (ls.size() < 100000) {
            nc_line l = {wide(gen), wide(gen), wide(gen)};
            if (l[0] != 0 && -(5.0 * l[1] + l[2]) / l[0] < 3) ls.push_back(l);
        }
        fan(gen, 110000, ls);
        std::shuffle(ls.begin(), ls.end(), gen);
        shapes.push_back({"a fan to the end", ls, {{0, 1, -5}, {1, 1, -8}, {2, -1, -1}}});
    }
    {
        // 20,000 lines through (3, 5) among 190,001 parallel ones that meet y = 5 left of
        // it (below of them) or right: the only crossings near the query line are the
        // fan's, so the first differing pair lies in its group, which falls wholly in
        // the first half, across the middle, or wholly in the second.
        // Last, 110,000 after all 100,001 parallel ones: the fan's group runs from before
        // the middle to the end of the order.
        for (int below : {40000, 104990, 150000, 100001}) {
            const int fan_size = below == 100001 ? 110000 : 20000;
            std::vector<nc_line> ls;
            for (int i = 0; i < total - fan_size; ++i) ls.push_back({1, 7, i < below ? -37 + i : -38 - (i - below)});
            std::mt19937 g(99301);
            std::vector<nc_line> fanned;
            fan(g, fan_size, fanned);
            for (const nc_line& l : fanned)
                if (l[0] != 0) ls.push_back(l);
            std::shuffle(ls.begin(), ls.end(), g);
            shapes.push_back({"a fan among parallel lines, " + std::to_string(below) + " before it", ls, {{0, 1, -5}}});
        }
    }
    {
        // Eight directions, many parallel lines each: long runs of close keys.
        std::vector<nc_line> ls;
        const nc_line dirs[8] = {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, -1, 0}, {2, 1, 0}, {1, 2, 0}, {3, -1, 0}, {1, -3, 0}};
        std::set<std::pair<int, int>> seen;
        while (static_cast<int>(ls.size()) < total) {
            int d = static_cast<int>(gen() % 8), c = offset(gen);
            if (seen.insert({d, c}).second) ls.push_back({dirs[d][0], dirs[d][1], c});
        }
        shapes.push_back({"eight directions", ls, {{7, 11, 13}, {5, -3, 100}}});
    }
    for (const shape& t : shapes) {
        cab::line_set set;
        ASSERT_TRUE(make_set(t.lines, set).ok());
        cab::crossing_query one(set, 1), two(set, 2);
        for (const nc_line& q : t.queries) {
            cab::crossing_answer a1, a2;
            ASSERT_TRUE(one.explain(q[0], q[1], q[2], a1).ok());
            ASSERT_TRUE(two.explain(q[0], q[1], q[2], a2).ok());
            EXPECT_EQ(explained_line(a2), explained_line(a1)) << t.name << ", query " << q[0] << " " << q[1] << " " << q[2];
        }
    }
}

// trace() against the plain search's steps for every query of t on one query object
// with the given threads, bit for bit, with explain()'s answer and answer()'s distance
// (which may take fewer steps).
void expect_trace(const instance& t, int threads, const std::string& name) {
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    cab::line_set set;
    ASSERT_TRUE(make_set(t.lines, set).ok());
    cab::crossing_query query(set, threads), explaining(set), answering(set);
    for (const nc_line& q : t.queries) {
        std::vector<nc_step> want;
        nc_expect plain = nearest_crossing_naive(t.lines, {q}, &want);
        cab::bisection_step got[cab::bisection_steps];
        for (cab::bisection_step& s : got) s = {-1, true, -1, -1};
        cab::crossing_answer why, explained;
        cab::status s = query.trace(q[0], q[1], q[2], why, got);
        cab::status se = explaining.explain(q[0], q[1], q[2], explained);
        double distance = -1;
        cab::status sa = answering.answer(q[0], q[1], q[2], distance);
        const std::string what = name + " query " + std::to_string(q[0]) + " " + std::to_string(q[1]) + " " +
                                 std::to_string(q[2]);
        ASSERT_EQ(s.code, se.code) << what;
        ASSERT_EQ(s.code, sa.code) << what;
        ASSERT_EQ(s.ok(), plain.status == 0) << what;
        if (s.ok()) {
            ASSERT_EQ(explained_line(why), plain.explained) << what;
            ASSERT_EQ(explained_line(why), explained_line(explained)) << what;
            ASSERT_TRUE(same(distance, why.distance)) << what;
        } else {
            ASSERT_EQ(message(1, s), message(1, sa)) << what;
        }
        ASSERT_TRUE(want.size() == 0 || want.size() == 60 || want.size() == 61) << what;
        for (size_t k = 0; k < want.size(); ++k)
            ASSERT_TRUE(same(got[k].delta, want[k].delta) && got[k].differ == want[k].differ &&
                        same(got[k].lo, want[k].lo) && same(got[k].hi, want[k].hi))
                << what << " step " << k + 1 << ": half-width " << got[k].delta << " (" << want[k].delta << "), "
                << (got[k].differ ? "differ" : "agree") << " (" << (want[k].differ ? "differ" : "agree") << ")";
        for (size_t k = want.size(); k < cab::bisection_steps; ++k)
            ASSERT_TRUE(got[k].delta == -1 && got[k].lo == -1) << what << ": step " << k + 1 << " written";
    }
}

// trace() reports the 61 strip tests the plain search makes, in order: each half-width,
// its outcome and the bounds after it, bit for bit, with explain()'s answer; on the
// shapes where the library settles most steps without sorting (pencils, ties, many
// lines), on one thread and two. A query refused before the bisection leaves the steps
// untouched.
TEST(nearest_crossing, trace_matches_plain_bisection) {
    for (unsigned seed = 1; seed <= static_cast<unsigned>(stress_count(60)); ++seed) {
        std::mt19937 gen(seed);
        instance t = seed % 4 == 0 ? pencil_instance(gen, 6, 12, 2, 4)
                     : seed % 4 == 1 ? random_instance(gen, 5, 12, 5)
                     : seed % 4 == 2 ? random_instance(gen, 32767, 30, 4)
                                     : random_instance(gen, 1000, seed < 40 ? 300 : 20000, 3);
        expect_trace(t, seed % 2 ? 1 : 2, "seed " + std::to_string(seed));
    }
}

// Few lines, whose steps the proven ranges decide many at a time: the nearest crossing
// at every scale of distance from the query line, from on it to beyond the bisection's
// reach, so that the runs of steps end at every step and are followed by steps whose
// midpoints round; crossings near powers of two and near the bisection's own midpoints;
// and the degenerate sets: lines parallel to each other, the same line twice, one line
// written with proportional coefficients (the broken contract), lines through one point.
TEST(nearest_crossing, trace_matches_plain_bisection_on_few_lines) {
    const long long big = 2147483647;
    for (unsigned seed = 1; seed <= static_cast<unsigned>(stress_count(400)); ++seed) {
        std::mt19937 gen(seed);
        auto pick = [&](long long lo, long long hi) { return std::uniform_int_distribution<long long>(lo, hi)(gen); };
        instance t;
        // A crossing at (x, y) of two lines through it, x and y up to 2^31 in magnitude.
        const int scale = static_cast<int>(pick(0, 31));
        const long long x = pick(-(1LL << scale), 1LL << scale), y = pick(-(1LL << scale), 1LL << scale);
        const int shape = static_cast<int>(seed % 6);
        if (shape == 0) {
            t.lines = {{1, 0, static_cast<int>(std::max(-big, std::min(big, -x)))},
                       {0, 1, static_cast<int>(std::max(-big, std::min(big, -y)))}};
        } else if (shape == 1) {
            t.lines = {{1, 0, static_cast<int>(-x % big)}, {1, 0, static_cast<int>(-y % big)}};  // parallel
        } else if (shape == 2) {
            t.lines = {{2, 3, static_cast<int>(x % 1000)}, {4, 6, static_cast<int>(2 * (x % 1000))}};  // proportional
        } else if (shape == 3) {
            const int c = static_cast<int>(x % big);
            t.lines = {{1, -1, c}, {1, -1, c}, {0, 1, static_cast<int>(y % big)}};  // the same line twice
        } else {
            const int n = shape == 4 ? 3 + static_cast<int>(seed % 18) : 20;
            const int range = shape == 4 ? 9 : 32767;
            for (int i = 0; i < n; ++i) {
                const int a = static_cast<int>(pick(-range, range)), b = static_cast<int>(pick(-range, range));
                // Through one point on some, else anywhere.
                const long long c = seed % 3 == 0 ? -(a * (x % 1000) + b * (y % 1000)) : pick(-big, big);
                t.lines.push_back({a, b, static_cast<int>(c)});
            }
        }
        for (int k = 0; k < 4; ++k) {
            const int u = static_cast<int>(pick(-300, 300)), v = static_cast<int>(pick(-300, 300));
            // The constant that puts the crossing at a chosen distance, near a power of two
            // times the norm or near a midpoint of the first steps.
            const long long on = -(u * x + v * y);
            const double norm = std::sqrt(static_cast<double>(u) * u + static_cast<double>(v) * v);
            const double want = k == 0   ? std::ldexp(1.0, static_cast<int>(pick(-30, 30)))
                                : k == 1 ? 1000000100.0 / static_cast<double>(1LL << pick(1, 40))
                                         : static_cast<double>(pick(0, 1 << 20)) / 64;
            const long long w = on + static_cast<long long>(want * norm) + pick(-1, 1);
            t.queries.push_back({u, v, static_cast<int>(std::max(-big, std::min(big, w)))});
        }
        t.queries.push_back({static_cast<int>(pick(-32767, 32767)), static_cast<int>(pick(-32767, 32767)),
                             static_cast<int>(pick(-big, big))});
        expect_trace(t, seed % 2 ? 1 : 2, "seed " + std::to_string(seed));
    }
}

// Through the program: seeded instances of each shape, the records read by the program
// and every answer printed, or the message that ends the run.
TEST(nearest_crossing_program, seeded_instances) {
    for (unsigned seed = 1; seed <= static_cast<unsigned>(stress_count(40)); ++seed) {
        std::mt19937 gen(seed);
        instance t = seed % 4 == 0 ? pencil_instance(gen, 6, 12, 2, 4)
                     : seed % 4 == 1 ? random_instance(gen, 5, 12, 5)
                     : seed % 4 == 2 ? random_instance(gen, 32767, 30, 4)
                                     : random_instance(gen, 2, 40, 4);
        run_result r = run_program(NEAREST_CROSSING, t.input());
        nc_expect want = nearest_crossing_naive(t.lines, t.queries);
        expect_same(t, want, {r.out, r.err, r.status}, "seed " + std::to_string(seed));
        if (HasFatalFailure()) return;
        // --explain, on one thread and on two, prints the plain search's crossings.
        run_options opt;
        opt.args = {"--explain", "--threads", seed % 2 ? "1" : "2"};
        r = run_program(NEAREST_CROSSING, t.input(), opt);
        ASSERT_TRUE(r.out == want.explained && r.err == want.err && r.status == want.status)
            << "seed " << seed << " --explain\ninput:\n" << t.input() << "want:\n" << want.explained << want.err
            << "got (status " << r.status << "):\n" << r.out << r.err;
    }
    std::mt19937 gen(60000);
    instance t = random_instance(gen, 1000, 3000, 3);
    run_result r = run_program(NEAREST_CROSSING, t.input());
    expect_same(t, nearest_crossing_naive(t.lines, t.queries), {r.out, r.err, r.status}, "3000 lines");
}

// --explain on instances small enough to check by hand: each source, the pair in the
// order the search ends with (the parallel part's non-parallel line first; the strip
// part's plus-edge line first), the point, ranges and threads, and a broken contract
// after the lines before it.
TEST(nearest_crossing_program, explain) {
    struct explain_case {
        const char* name;
        std::vector<std::string> args;
        std::string in, out, err;
        int status;
    };
    const std::string none = e200.substr(0, e200.size() - 1) + "\tnone\n";
    const explain_case cases[] = {
        {"strip", {}, "2 1\n1 0 0\n0 1 0\n1 1 -2\n", "1.41421356237309514547\tstrip\t2\t1\t-0\t-0\n", "", 0},
        {"parallel", {}, "2 1\n0 1 -3\n1 0 0\n0 1 0\n", "3.00000000000000000000\tparallel\t2\t1\t-0\t3\n", "", 0},
        {"parallel-beats-strip", {}, "3 1\n0 1 -1\n1 0 0\n1 -1 10\n0 1 0\n",
         "1.00000000000000000000\tparallel\t2\t1\t-0\t1\n", "", 0},
        {"point-off-the-axes", {}, "2 1\n1 -1 0\n1 1 -7\n0 1 0\n", "3.50000000000000000000\tstrip\t1\t2\t3.5\t3.5\n", "", 0},
        {"none", {}, "1 1\n1 0 0\n0 1 0\n", none, "", 0},
        {"range-on-threads", {"--threads", "2", "--queries", "2-3"},
         "3 3\n1 0 0\n0 1 0\n1 -1 0\n0 1 -5\n1 0 -5\n1 1 0\n",
         "5.00000000000000000000\tparallel\t2\t1\t-0\t-0\n0.00000000000000000000\tstrip\t2\t1\t-0\t-0\n", "", 0},
        {"contract-broken-after-an-answer", {}, "2 2\n1 0 0\n2 0 3\n0 1 -1\n1 0 0\n", none,
         "nearest_crossing: query 2: input contract broken: " + no_line, 1},
    };
    for (const explain_case& c : cases) {
        run_options opt;
        opt.args = c.args;
        opt.args.insert(opt.args.begin(), "--explain");
        run_result r = run_program(NEAREST_CROSSING, c.in, opt);
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
    }
}

// From a file the reader takes the input in whole blocks: move every token of a small
// instance, signs and long runs of digits too, across a block boundary in turn, and a
// number out of range across it too.
TEST(nearest_crossing, numbers_across_read_blocks) {
    const std::string ok = "2 1\n1 0 0\n0 1 0\n+1 0000000000000000000001 -0002\n";
    const std::string bad = "2 2\n1 0 0\n0 1 0\n1 1 -2\n1 1 -0099999999999\n";
    const size_t block = cab::int_reader::block_size;
    const scratch_dir scratch;
    const std::string path = scratch.file("numbers_across_read_blocks");
    auto from_file = [&](const std::string& text) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_TRUE(f);
        if (f) {
            EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
            EXPECT_EQ(std::fclose(f), 0);
        }
        run_options opt;
        opt.stdin_path = path;
        return run_program(NEAREST_CROSSING, "", opt);
    };
    for (size_t pad = block - ok.size(); pad <= block; ++pad) {
        run_result r = from_file(std::string(pad, ' ') + ok);
        EXPECT_EQ(r.out, "1.41421356237309514547\n") << "pad " << pad;
        EXPECT_EQ(r.status, 0) << "pad " << pad;
    }
    for (size_t cut : {1, 3, 8, 13}) {  // bytes of the last number before the boundary
        size_t pad = block - bad.find("-0099") - cut;
        run_result r = from_file(std::string(pad, '\n') + bad);
        EXPECT_EQ(r.out, "1.41421356237309514547\n") << "pad " << pad;
        EXPECT_EQ(r.err, "nearest_crossing: query 2: number out of range\n") << "pad " << pad;
        EXPECT_EQ(r.status, 1) << "pad " << pad;
    }
}

// Beyond the exact range a line that is not parallel to the query can still have a
// determinant below the threshold; the first strip test refuses it on its plus edge,
// after the answers to the queries before.
TEST(nearest_crossing, contract_determinant_reported) {
    std::vector<nc_line> lines = {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 7, 1}};
    std::vector<nc_line> queries = {{1, 1, -2}, {2147483647, 2147483646, 0}, {1, 1, -2}};
    nc_expect want = nearest_crossing_naive(lines, queries);
    EXPECT_EQ(want.out, "1.41421356237309514547\n");
    EXPECT_EQ(want.err, "nearest_crossing: query 2: input contract broken: "
                        "intersect(u, v, w + delta, a[i], b[i], c[i], x, y) (a line of the set is too nearly "
                        "parallel to the query to meet the strip's edge)\n");
    instance t{lines, queries};
    expect_same(t, want, answers(t), "in process");
    run_result r = run_program(NEAREST_CROSSING, t.input());
    EXPECT_EQ(r.out, want.out);
    EXPECT_EQ(r.err, want.err);
    EXPECT_EQ(r.status, 1);
}

}  // namespace
