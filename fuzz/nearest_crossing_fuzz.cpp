// Fuzz target: cab::crossing_query against the plain search. The input
// decodes (see decode below) into a line set of up to 12 lines and 1 or 2 queries:
// coefficients small, up to 32767 in magnitude, small directions with full-range
// constants, or full range; zero lines, horizontal and vertical lines, lines
// proportional or parallel to earlier ones, pencils through one point; queries that
// are vertical, horizontal, zero or parallel to a line of the set. One crossing_query
// answers all queries in turn, as the program uses it.
//
// Where the answers are promised exact (|u*b|, |v*a| and u*u + v*v within 2^31 - 1 for
// every query and line) every printed digit and the contract outcome, condition text
// included, must match the plain search, and so must explain(): the source, the pair
// of lines and the point the search ends with, and trace(): each strip test's
// half-width, outcome and bounds. A second crossing_query explains and traces each
// query; its distances must be answer()'s everywhere. Elsewhere only the integer part of the contract
// (a query parallel to every line) is compared, and the answer must not be negative.
//
// The bytes after the problem, when there are any, tune the search (tuning.hpp): each
// threshold from one byte (0: today's value), and how many threads a query may use and
// how many lines make a part of a pass, so that a dozen lines reach every path that sets
// of a million take: groups tested by full_test, the passes in base order, the radix
// sorts of both kinds, the gather, sorts and walks in many parts and the two-thread
// walks. An input without them is searched as the program searches. One byte more
// chooses how the objects are used (see use below), and one after it which sets take
// the search of small sets (the corpus holds its inputs with that search off too, so
// that small inputs reach the search of larger sets). Cost: 61 strip tests per query
// on each side; two queries at most, which keeps the target above 5,000 runs a second
// under the sanitizers.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_helpers.hpp"
#include <cab/nearest_crossing.hpp>
#include "nearest_crossing_naive.hpp"
#include "nearest_crossing/search/tuning.hpp"

namespace {

const int max_set = 12;
const int max_queries = 2;

struct problem {
    std::vector<nc_line> lines, queries;
};

// The 32-bit value v when it fits, else keep.
int fit(long long v, int keep) { return v >= INT32_MIN && v <= INT32_MAX ? static_cast<int>(v) : keep; }

class decoder {
public:
    decoder(fuzz::bytes& in, int range) : in_(in), range_(range) {}

    // A direction coefficient (a, b, u, v).
    int dir() {
        switch (range_) {
            case 0: case 2: return static_cast<int>(in_.u8() % 17) - 8;
            case 1: return mid();
            default: return in_.i32();
        }
    }
    // A constant (c, w).
    int konst() {
        switch (range_) {
            case 0: return static_cast<int>(in_.u8() % 17) - 8;
            case 1: return mid();
            default: return in_.i32();
        }
    }
    int small() { return static_cast<int>(static_cast<std::int8_t>(in_.u8())); }

private:
    int mid() {
        int v = static_cast<int>(in_.u16()) - 32768;
        return v < -32767 ? -32767 : v;
    }

    fuzz::bytes& in_;
    int range_;
};

problem decode(fuzz::bytes& in) {
    problem p;
    const std::uint8_t head = in.u8();
    decoder d(in, head & 3);
    const bool pencil = head & 4;
    const int px = d.small(), py = d.small();
    const int n = in.u8() % (max_set + 1);
    const int q = 1 + in.u8() % max_queries;
    for (int i = 0; i < n; ++i) {
        const std::uint8_t kind = in.u8();
        nc_line l{0, 0, 0};
        switch (kind & 7) {
            case 0: l = {0, 0, d.konst()}; break;
            case 1: l = {0, d.dir(), d.konst()}; break;
            case 2: l = {d.dir(), 0, d.konst()}; break;
            case 3:
            case 4:
                if (i > 0) {
                    const nc_line& e = p.lines[static_cast<std::size_t>(in.u8() % i)];
                    if ((kind & 7) == 3) {
                        long long f = static_cast<long long>(kind >> 3) % 5 - 2;
                        l = {fit(f * e[0], e[0]), fit(f * e[1], e[1]), fit(f * e[2], e[2])};
                    } else {
                        l = {e[0], e[1], d.konst()};
                    }
                    break;
                }
                [[fallthrough]];  // no earlier line
            default: {
                int a = d.dir(), b = d.dir();
                l = {a, b, d.konst()};
            }
        }
        if (pencil && (kind & 7) != 3)
            l[2] = fit(-(static_cast<long long>(l[0]) * px + static_cast<long long>(l[1]) * py), l[2]);
        p.lines.push_back(l);
    }
    for (int k = 0; k < q; ++k) {
        const std::uint8_t kind = in.u8();
        nc_line l{0, 0, 0};
        switch (kind & 7) {
            case 0: l = {d.dir(), 0, d.konst()}; break;
            case 1: l = {0, d.dir(), d.konst()}; break;
            case 2: l = {0, 0, d.konst()}; break;
            case 3:
                if (n > 0) {
                    const nc_line& e = p.lines[static_cast<std::size_t>(in.u8() % n)];
                    long long f = static_cast<long long>(kind >> 3) % 5 - 2;
                    l = {fit(f * e[0], e[0]), fit(f * e[1], e[1]), d.konst()};
                    break;
                }
                [[fallthrough]];  // no line to be parallel to
            default: {
                int u = d.dir(), v = d.dir();
                l = {u, v, d.konst()};
            }
        }
        p.queries.push_back(l);
    }
    return p;
}

// The tuning from the bytes left (zeros once they run out: today's thresholds), and the
// threads a query may use, their parts run in turn. Small values are the ones that matter
// on a dozen lines: narrow radix digits, a base order on 8 bits, whose two digits of 4
// bits take the top-digit-first sort. Never the search's own 16-bit digits: their passes
// over 65,536 counts cost more than the rest of an input (radix_test and the tests of a
// million lines take them).
struct tuned {
    cab::detail::tuning t;
    int threads = 1;
};

tuned draw_tuning(fuzz::bytes& in) {
    tuned r;
    const std::uint8_t head = in.u8();
    if (head == 0) return r;
    auto small = [&](int keep) {
        const int b = in.u8();
        return b == 0 ? keep : 1 + b % 16;
    };
    // The first byte: one thread, or 2 to 8 (bits 1 to 3), and a part of a pass per 1 to
    // 15 lines (bits 4 to 7, 0 for today's), so that a dozen lines split into many parts.
    r.threads = head & 1 ? 2 + (head >> 1 & 7) % 7 : 1;
    if (head >> 4) r.t.part_lines = head >> 4;
    // The parts of a pass in turn: a thread started and woken costs more than the rest
    // of an input, many times over (the tests run them on real threads).
    r.t.serial_parts = true;
    r.t.sorted_below = small(r.t.sorted_below);
    r.t.group_max = small(r.t.group_max);
    r.t.few_run = small(r.t.few_run);
    r.t.radix_from = small(r.t.radix_from);
    r.t.ordered_from = small(r.t.ordered_from);
    r.t.split_from = static_cast<std::size_t>(small(static_cast<int>(r.t.split_from)));
    r.t.narrow_bits = 2 + in.u8() % 6;
    const std::uint8_t wide = in.u8();
    if (wide % 2) {
        r.t.wide_from = small(r.t.wide_from);
        r.t.wide_bits = 4;
    }
    r.t.base_bits = in.u8() % 2 ? 8 : 32;
    r.t.dense_share = small(r.t.dense_share);
    r.t.busy_share = small(r.t.busy_share);
    return r;
}

bool within(long long x) { return x >= -2147483647LL && x <= 2147483647LL; }

// The range in which the answers are promised to be the plain search's, digit for digit.
bool exact(const problem& p) {
    for (const nc_line& q : p.queries) {
        const long long u = q[0], v = q[1];
        if (u < -46341 || u > 46341 || v < -46341 || v > 46341 || !within(u * u + v * v)) return false;
        for (const nc_line& l : p.lines)
            if (!within(u * l[1]) || !within(v * l[0])) return false;
    }
    return true;
}

// Is query q parallel to every line of the set (the contract's m > 0)?
bool all_parallel(const problem& p, const nc_line& q) {
    for (const nc_line& l : p.lines)
        if (static_cast<long long>(q[0]) * l[1] != static_cast<long long>(q[1]) * l[0]) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::bytes in(data, size);
    const problem p = decode(in);
    tuned tune = draw_tuning(in);

    // How the objects are used: the set adopted from a reader's array, room reserved and
    // backed ahead of the first query, the query object moved, its threads changed
    // between queries. None of it may change an answer.
    const std::uint8_t use = in.u8();
    // One byte more, after the others so that the corpus kept its meaning: the largest
    // set that takes the search of small sets (tuning.hpp), from none (0) to small_cap
    // lines; 0 (or no byte) for today's.
    const std::uint8_t few = in.u8();
    if (few) tune.t.small_max = few % (cab::detail::small_cap + 1);

    std::vector<cab::line> lines;
    for (const nc_line& l : p.lines) lines.push_back({l[0], l[1], l[2]});
    cab::line_set set;
    if (use & 1) {
        cab::array<cab::line> read;
        FUZZ_CHECK(read.reserve(lines.size() + 1));
        std::copy(lines.begin(), lines.end(), read.data());
        set.adopt(std::move(read), lines.size());
    } else {
        FUZZ_CHECK(set.assign(lines.data(), lines.size()).ok());
    }
    FUZZ_CHECK(set.size() == lines.size());

    // Only answer() takes the paths of several threads, so that explain() on one checks its
    // distance. Their parts run one after the other (tuning.serial_parts): the same code
    // without a thread to hand them to, which cost more than the rest of an input.
    cab::crossing_query first(set, tune.threads), explaining(set);
    FUZZ_CHECK(cab::detail::tune(first, tune.t).ok() && cab::detail::tune(explaining, tune.t).ok());
    if (use & 2) {
        FUZZ_CHECK(first.reserve(lines.size()).ok());
        first.populate(0, 2);
        first.populate(1, 2);
    }
    cab::crossing_query query(std::move(first));
    if (use & 4) {
        cab::crossing_query other(set);
        other = std::move(query);
        query = std::move(other);
    }
    const bool compare = exact(p);
    std::string out, err, explained;
    std::vector<nc_step> traced;  // trace()'s strip tests of the queries answered
    for (std::size_t k = 0; k < p.queries.size(); ++k) {
        const nc_line& ql = p.queries[k];
        double distance = -1;
        cab::status s = query.answer(ql[0], ql[1], ql[2], distance);
        FUZZ_CHECK(s.ok() || s.code == cab::errc::contract_broken);
        cab::crossing_answer why;
        cab::status se = explaining.explain(ql[0], ql[1], ql[2], why);
        FUZZ_CHECK(se.code == s.code);
        cab::bisection_step steps[cab::bisection_steps];
        cab::crossing_answer tw;
        cab::status st = explaining.trace(ql[0], ql[1], ql[2], tw, steps);
        FUZZ_CHECK(st.code == s.code);
        if (s.ok()) {
            FUZZ_CHECK(std::memcmp(&tw.distance, &distance, sizeof distance) == 0);
            for (const cab::bisection_step& b : steps) traced.push_back({b.delta, b.differ, b.lo, b.hi});
        }
        if (s.ok()) {
            FUZZ_CHECK(std::memcmp(&why.distance, &distance, sizeof distance) == 0);
            const bool found = why.source != cab::crossing_source::none;
            FUZZ_CHECK(found == (why.line1 >= 0 && why.line2 >= 0));
            FUZZ_CHECK(why.line1 < static_cast<int>(lines.size()) && why.line2 < static_cast<int>(lines.size()));
            explained += nc_explained_line(why.distance, cab::source_name(why.source), why.line1, why.line2,
                                           why.x, why.y);
        }
        const bool m_zero = all_parallel(p, ql);
        FUZZ_CHECK(m_zero == (!s.ok() && std::strcmp(s.detail, "m > 0") == 0));
        if (!s.ok()) {
            FUZZ_CHECK(s.detail != nullptr && s.reason != nullptr);
            FUZZ_CHECK(se.detail != nullptr && std::strcmp(se.detail, s.detail) == 0);
            FUZZ_CHECK(se.reason != nullptr && std::strcmp(se.reason, s.reason) == 0);
            s.where = cab::place::query;
            s.index = static_cast<long long>(k) + 1;
            err = std::string("nearest_crossing: ") + cab::message(s).c_str() + "\n";
            break;
        }
        FUZZ_CHECK(!(distance < 0));
        if (use & 8) query.set_threads(k % 2 ? tune.threads : tune.threads > 1 ? 1 : 2);
        char buf[512];
        std::snprintf(buf, sizeof buf, "%.20lf\n", distance);
        out += buf;
    }
    if (compare) {
        std::vector<nc_step> want_steps;
        const nc_expect want = nearest_crossing_naive(p.lines, p.queries, &want_steps);
        // The plain search also records the steps of a query that breaks the contract.
        FUZZ_CHECK(want_steps.size() >= traced.size());
        for (std::size_t i = 0; i < traced.size(); ++i)
            FUZZ_CHECK(std::memcmp(&traced[i].delta, &want_steps[i].delta, sizeof(double)) == 0 &&
                       traced[i].differ == want_steps[i].differ &&
                       std::memcmp(&traced[i].lo, &want_steps[i].lo, sizeof(double)) == 0 &&
                       std::memcmp(&traced[i].hi, &want_steps[i].hi, sizeof(double)) == 0);
        if (out != want.out || err != want.err || explained != want.explained) {
            std::fprintf(stderr, "input:\n%zu %zu\n", p.lines.size(), p.queries.size());
            for (const nc_line& l : p.lines) std::fprintf(stderr, "%d %d %d\n", l[0], l[1], l[2]);
            for (const nc_line& l : p.queries) std::fprintf(stderr, "%d %d %d\n", l[0], l[1], l[2]);
            std::fprintf(stderr, "want:\n%s%s%s\ngot:\n%s%s%s\n", want.out.c_str(), want.explained.c_str(),
                         want.err.c_str(), out.c_str(), explained.c_str(), err.c_str());
            FUZZ_CHECK(out == want.out && err == want.err && explained == want.explained);
        }
    }
    return 0;
}
