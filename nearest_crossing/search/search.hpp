// The nearest-crossing search's private interface: the one class, crossing_search, that
// the files of this folder implement together, with the arithmetic they share. Only
// those files include it; crossing_query (nearest_crossing.hpp) is all that users see.
// README.md in this folder is the design note: the stages in the order a query meets
// them, the words the comments use, and each proof with the place that relies on it.
//
// Every strip test answers exactly as sorting both edge orders and comparing them would,
// from the same keys computed the same way, but it rarely sorts. One pair of lines that
// changes order between the edges proves "the orders differ", and good pairs are known
// in advance. Otherwise a pass in double arithmetic, with a proven bound on how far it
// can be from the exact key, settles every pair of lines whose keys are not close; only
// the few groups of lines whose keys are close get exact keys and a sort. Most strip
// tests look at no line at all: ranges of half-widths on which one of these proofs holds
// throughout are found once per query and settle them (see witness and find_calm). A
// query alone on many lines splits its passes over several threads, and its groups over
// two.
//
// Floating point: `real` is the x87 extended type, which evaluates with a 64-bit
// significand: the hardware's long double on x86, elsewhere its bit-exact emulation
// (extended.hpp), so every platform prints the same bytes. Every to_double applied to it
// is a rounding point of the answers and must stay; fabs_ext, sqrt_ext, half and eps9
// stand for std::fabs, std::sqrt, 0.5L and 1e-9L on it. All extended arithmetic is in
// the few functions right below, in edges(), in the loops of quotients (base_order.cpp)
// and in search() (bisection.cpp). Every file of the search is compiled with the
// library's flags: -ffp-contract=off, no fast-math.
//
// The member functions that are not inline are never inlined across files anyway: the
// library is position-independent code, where a call to a function of external linkage
// stays a call. What the loops over lines call inline is in this header (bounds, edges,
// line_of, the arithmetic below) or in their own file (walk, the quotient loops).
#pragma once

#include <cab/nearest_crossing.hpp>

#include "nearest_crossing/extended.hpp"
#include "nearest_crossing/radix.hpp"
#include "nearest_crossing/search/tuning.hpp"
#include "common/team.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace cab {

namespace {

// Each broken condition, as callers may test for it, and what it means to a user.
struct contract {
    const char* cond;
    const char* reason;
};
const contract cond_m = {"m > 0", "no line of the set is non-parallel to the query"};
const contract cond_plus = {"intersect(u, v, w + delta, a[i], b[i], c[i], x, y)",
                            "a line of the set is too nearly parallel to the query to meet the strip's edge"};
const contract cond_final = {"intersect(a[line1], b[line1], c[line1], a[line2], b[line2], c[line2], x, y)",
                             "parallel lines that rounding orders differently on the strip's two edges, "
                             "such as one line written twice with proportional coefficients"};

inline status broken(const contract& c) {
    status s = fail(errc::contract_broken);
    s.detail = c.cond;
    s.reason = c.reason;
    return s;
}

// ---- Extended arithmetic ----

// Inlined into the loops over lines, so that the conversions of the query's own values
// (nu, nv, the edge) to the extended type are made once per loop, not once per line.
#define CAB_INLINE inline __attribute__((always_inline))

// Two doubles, and two masks of a comparison (-1 or 0), in the compiler's vector types:
// two-wide compares and arithmetic where the processor has them (SSE2 on x86-64), pairs
// of scalar ones elsewhere. Loops over a small set's lines that count or take a least
// value use them; the compiler does not vectorise those itself without fast-math.
typedef double lanes2 __attribute__((vector_size(16)));
typedef long long mask2 __attribute__((vector_size(16)));

// Invariants of the search, checked in the debug and sanitizer builds only: a release
// build compiles them to nothing. A failed one is a fault of the search, named with its
// place before the process aborts.
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CAB_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define CAB_CHECKS 1
#endif
#endif
#ifdef CAB_CHECKS
[[noreturn]] inline __attribute__((noinline, cold)) void invariant_failed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant of the crossing search failed: %s\n", file, line, what);
    std::abort();
}
#define CAB_ASSERT(cond) ((cond) ? void(0) : invariant_failed(#cond, __FILE__, __LINE__))
#else
#define CAB_ASSERT(cond) void(0)
#endif

// Cramer's rule for a1*x + b1*y = -c1, a2*x + b2*y = -c2, evaluated at extended
// precision; false when the lines are parallel by the 1e-9 threshold.
inline bool intersect(double a1, double b1, double c1, double a2, double b2, double c2, double& x, double& y) {
    real det = static_cast<real>(a1) * b2 - static_cast<real>(a2) * b1;
    if (fabs_ext(det) < eps9) return false;
    x = to_double((-static_cast<real>(c1) * b2 - static_cast<real>(b1) * -c2) / det);
    y = to_double((static_cast<real>(a1) * -c2 - static_cast<real>(a2) * -c1) / det);
    return true;
}

// The unit normal of the query (nu, nv) and whether keys are y-coordinates (v = 0).
struct frame {
    double nu, nv;
    bool vertical;
};

// static_cast<real>(q.nu) * b - static_cast<real>(a) * q.nv, written so in long double and
// fused in ext (mul_sub, the same bits).
CAB_INLINE real edge_det(const frame& q, int a, int b) { return mul_sub<real>(q.nu, b, a, q.nv); }

CAB_INLINE bool det_too_small(real det) { return fabs_ext(det) < eps9; }

// Where the line (a, b, c) meets the edge nu*x + nv*y + e = 0: intersect's Cramer's
// rule, except that the term nv*(-c) of the x-coordinate is rounded to double before it
// is subtracted, as the two edges of one step share it. det is edge_det(q, a, b), which
// the caller has checked. Every key of the search comes from here, so every key is the
// same.
// In long double the expressions are nu * -c - a * -e and -e * b - (double)(nv * -c); ext
// fuses them (neg_mul_sub, mul_sub_rounded: the same bits).
CAB_INLINE real edge_num(const frame& q, double e, int a, int b, int c) {
    if (q.vertical) return neg_mul_sub<real>(q.nu, c, a, e);
    return mul_sub_rounded<real>(e, b, q.nv, c);
}

CAB_INLINE double edge_key(const frame& q, real det, double e, int a, int b, int c) {
    return to_double(edge_num(q, e, a, b, c) / det);
}

CAB_INLINE double edge_key(const frame& q, double e, int a, int b, int c) { return edge_key(q, edge_det(q, a, b), e, a, b, c); }

// The key's quotient without its division at extended precision, which costs more than
// the rest of the key: edge_num and edge_det, exactly as edge_key computes them, each
// rounded to double, then divided in double. See quotient_order for what it proves.
CAB_INLINE double edge_quotient(double num, double det) { return num / det; }

// The key as a function of e is affine: edge_key is A = al* + be* * e up to its
// roundings, where al* and be* are the terms of the numerator without e and with it,
// each over det (for v != 0: -term / det and -b / det; for v = 0: -nu * c / det and
// a / det). edge_key is within (2^-53 + 3 * 2^-64) * (|al*| + |be* * e|) of A.
//
// al and be are computed in double from det rounded to double: that rounding, the
// reciprocal, the product with the numerator's term and the term itself (a double
// product where the key rounds it through 64 bits first, 2 * 2^-53 apart at most) put
// them within 5 * 2^-53 of al* and be*, relative to themselves. With the two roundings
// of al + be * e, the double form is within 9.2 * 2^-53 * (|al*| + |be* * e|) of
// edge_key. Only det needs the extended type: the caller passes edge_det rounded to
// double.
CAB_INLINE void edge_affine(const frame& q, double det, int a, int b, int c, double& al, double& be) {
    double inv = 1 / det;
    if (q.vertical) {
        al = (q.nu * -static_cast<double>(c)) * inv;
        be = a * inv;
    } else {
        al = (q.nv * static_cast<double>(c)) * inv;
        be = -static_cast<double>(b) * inv;
    }
}

// The loops that compute extended values for many lines take them this many at a time:
// first the extended arithmetic, each value rounded to double into an array, then the
// double arithmetic on them. In one loop the two kinds wait on each other (on x86, the
// x87 results go through memory into the SSE registers).
const int extended_block = 256;

// Line k of lines copied as bytes into a buffer of other values, one after the other.
CAB_INLINE line line_in(const unsigned char* bytes, int k) {
    line l;
    std::memcpy(&l, bytes + sizeof(line) * static_cast<std::size_t>(k), sizeof l);
    return l;
}

// A line whose coefficients all lie in [-2^20, 2^20) packed into 64 bits, 21 bits each.
const int pack_bits = 21;
const int pack_bias = 1 << (pack_bits - 1);
const std::uint64_t pack_mask = (std::uint64_t(1) << pack_bits) - 1;

inline bool packs(const line& l) {
    auto fits = [](int x) { return x >= -pack_bias && x < pack_bias; };
    return fits(l.a) && fits(l.b) && fits(l.c);
}

inline std::uint64_t pack(const line& l) {
    auto part = [](int x) { return static_cast<std::uint64_t>(x + pack_bias); };
    return part(l.a) << (2 * pack_bits) | part(l.b) << pack_bits | part(l.c);
}

CAB_INLINE line unpack(std::uint64_t x) {
    auto part = [](std::uint64_t y) { return static_cast<int>(y & pack_mask) - pack_bias; };
    return line{part(x >> (2 * pack_bits)), part(x >> pack_bits), part(x)};
}

// ---- Keys as integers ----

// Unsigned integers that sort as the doubles do; -0 maps to +0 so that the two tie.
inline std::uint64_t order_bits(double x) {
    if (x == 0) x = 0;
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return (u >> 63) ? ~u : u | (std::uint64_t(1) << 63);
}

// The order of the sort: by key, equal keys by line index.
// The order of the sort: by key, equal keys by line index.
inline bool before(std::uint64_t k1, int j1, std::uint64_t k2, int j2) { return k1 < k2 || (k1 == k2 && j1 < j2); }

// The first position where two sorted orders of the same lines differ, without sorting
// the second: while the orders agree on their first t lines, the second order's next line
// is the least, in that order, of the rest of the first. So walking the first order back
// from its end and keeping the least line of the suffix, the last position (the first in
// the order) whose own line is not that least is the first position where the orders
// differ; its line comes first in the one order, the least of the suffix in the other.
// small_test, full_test and the passes in base order (last_to_first) rely on it.
//
// Start at the last line; take(x, below) for each earlier line x in turn, below telling
// whether x comes before the suffix's least line in the second order. first stays -1
// where the orders agree.
struct suffix_least {
    int least, first = -1, second = -1;
    explicit suffix_least(int last) : least(last) {}
    // Whether x is the suffix's least now.
    CAB_INLINE bool take(int x, bool below) {
        if (below) {
            least = x;
            return true;
        }
        first = x;
        second = least;
        return false;
    }
};

// ---- Error bounds, derived from their formulas ----

// The unit roundoff of double (u) and of the extended type.
constexpr double unit = 0x1p-53, unit_ext = 0x1p-64;
// The least power of two at or above x: every bound is a power of two, so that scaling
// by it is exact.
constexpr double pow2_at_least(double x) {
    double p = 0x1p-60;
    while (p < x) p *= 2;
    return p;
}

// The order of two exact keys from their quotients qx, qy (edge_quotient): -1 when the
// key of x is proven below that of y, 1 when above, 0 when they are too close to tell.
//
// The numerator and the determinant are each rounded to double once and divided once,
// so q is within 3.01u * |q| of the quotient Q of the extended numerator and
// determinant. The key is Q rounded to 64 bits, then to 53, within (u + 2^-64) * |Q| of
// Q. So a gap between qx and qy of more than 4.1u * (|qx| + |qy|) puts the keys
// strictly in the same order, ties and line indexes apart. tight adds the roundings of
// the test itself (the difference, u * (|qx| + |qy|) at most; the bound's own, 3u of
// it): 2^-50.
constexpr double quotient_error = 3.01 * unit, key_error = unit + unit_ext;
constexpr double order_gap = 4.1 * unit;
static_assert(order_gap > quotient_error + key_error * (1 + quotient_error), "the gap covers both keys' errors");
constexpr double tight = pow2_at_least((order_gap + unit) * (1 + 3 * unit));
static_assert(tight == 0x1p-50, "the bound the answers were checked with");

CAB_INLINE int quotient_order(double qx, double qy) {
    const double r = tight * (std::fabs(qx) + std::fabs(qy)) + 1e-300;
    if (qy - qx > r) return -1;
    if (qx - qy > r) return 1;
    return 0;
}

// How far the double form al + be * e may be from the exact key, relative to
// |al| + |be * e|: at most 9.2u (see edge_affine). The radius of its interval, slack
// times that sum, is more than three times the error, the roundings of computing the
// bound and the interval ends (4u) beside: so an interval holds its exact key, and
// approx_order's verdict proves F > 0 (ranges.cpp) with t = slack - 4u, far above the
// 6.1u that the exact keys need, while reach's estimates at twice the radius keep room.
constexpr double affine_error = 9.2 * unit, exact_affine_error = 6.1 * unit;
constexpr double slack = pow2_at_least(3 * affine_error + 4 * unit);
static_assert(slack - 4 * unit > 3 * affine_error && slack - 4 * unit > exact_affine_error, "the radius' margins");
static_assert(slack == 0x1p-48, "the bound the answers were checked with");
// An absolute floor against underflow in the products.
const double floor_abs = 1e-300;

// The half-width of the interval around the double form a + b * e of a key, given |e|:
// slack * (|a| + |b| * |e|) + floor_abs, with the floor added before the scaling by slack
// (a power of two, so the same value wherever slack times the sum is a normal double):
// keys near 0 on edges near 0 made that product subnormal, which the processor takes
// many times longer to compute.
constexpr double floor_scaled = 1e-300 / slack;
inline double radius(double a, double b, double abs_e) { return slack * (std::fabs(a) + std::fabs(b) * abs_e + floor_scaled); }

// The count arrays of the radix sorts hold max_digits digits of 11 or 16 bits per part.
const int max_digits = 6;
// The most parts of a pass, whatever the threads: past a few dozen, the work that a pass
// does on one thread (its parts' counts summed, its seams) outweighs what one more saves.
const int max_parts = detail::top_parts;
// The most parts of a radix sort whose items crowd into a few top digits (sort.cpp).
const int crowded_parts = 2;
// grouped keeps the lowest interval ends once per block of this many base positions.
const int block = 128;
// The other sizes at which the search changes its method are in tuning.hpp.

}  // namespace

namespace detail {

// The state and steps of the search behind crossing_query: kept out of the installed
// header, so that users see only the calls. The members are grouped by the file of this
// folder that defines them, in the order a query meets them; the state is last.
class crossing_search {
public:
    // ---- search.hpp: made by crossing_query (query.cpp) ----
    crossing_search(const line_set& set, int threads) : set_(set), threads_(threads) {}

    void set_threads(int threads) {
        if (threads == threads_) return;
        threads_ = threads;
        room_for_ = static_cast<std::size_t>(-1);  // room()'s counts follow the threads
    }
    // The passes run on crew's helpers from now on (detail::lend_team).
    void lend(team& crew) { crew_ = &crew; }
    void set_tuning(const tuning& t) {
        tune_ = t.bounded();
        room_for_ = static_cast<std::size_t>(-1);  // the sizes of room() follow the tuning
        CAB_ASSERT(tune_.group_max <= group_cap && tune_.few_run <= few_cap);
        CAB_ASSERT(tune_.radix_from > tune_.group_max && tune_.split_from > static_cast<std::size_t>(tune_.group_max));
    }

    // Runs f(0), ..., f(parts - 1), on up to that many threads when parallel, each part with the
    // x87 precision of the search: a helper thread starts with whatever the system gives
    // new threads. One team of helper threads serves every pass of the object's queries:
    // starting threads for each pass cost more than the passes of many strip tests. Parts
    // never ask for threads themselves.
    // Out of line, as it was while the search was one file: inlined into the passes, it
    // changed how the compiler laid out their loops (a walk took 6 % more instructions).
    template <class F>
    __attribute__((noinline)) void in_parts(int parts, bool parallel, F&& f) const {
        auto part = [&f](int k) {
            x87_precision precision;
            f(k);
        };
        if (parallel && parts > 1 && !tune_.serial_parts) {
            crew_->run(parts, threads_, part);
        } else {
            for (int k = 0; k < parts; ++k) f(k);
        }
    }
    // f(0) and f(1), on two threads when parallel.
    template <class F>
    void in_two(bool parallel, F&& f) const {
        in_parts(2, parallel, f);
    }

    // ---- room.cpp: memory ----
    status reserve(std::size_t n);
    void populate(int part, int parts) const;
    void populate_spare(int part, int parts) const;

    // ---- bisection.cpp: the calls ----
    status answer(int u, int v, int w, double& distance);
    status explain(int u, int v, int w, crossing_answer& result);
    status trace(int u, int v, int w, crossing_answer& result, bisection_step* steps);

private:
    // ---- Types shared by the stages ----
    // A sort item, or a term of the double form of a key: the base order's sort is done
    // with its items once the lines are in base order, so the terms take their place.
    union cell {
        std::uint64_t item;
        double term;
    };

    // A closed interval of edge constants, empty when lo > hi.
    struct span {
        double lo = 1, hi = 0;
        bool has(double e) const { return lo <= e && e <= hi; }
    };
    // What an exact test found: whether the orders differ, and the pair that shows it
    // (base positions): a pair that swaps, or for the first differing pair the line of
    // the plus order first. take() is where it becomes the witness or line1, line2.
    // known is false only where a pass in base order could not tell.
    struct finding {
        bool differ = false;
        int first = -1, second = -1;
        bool known = true;
    };
    // Where a walk (see walk) stands: the top of everything before its last boundary and
    // of everything so far, on each edge, and where its open group starts.
    struct walk_state {
        double floor_p, floor_m, top_p, top_m;
        int start;
        static walk_state at(int k) {
            const double inf = std::numeric_limits<double>::infinity();
            return {-inf, -inf, -inf, -inf, k};
        }
    };

    // ---- bisection.cpp: the query, the bisection, the order of proofs ----
    // answer(), explain() and trace() once the x87 precision is set; fills why and steps
    // when they are not null.
    status search(int u, int v, int w, double& distance, crossing_answer* why, bisection_step* steps = nullptr);
    bool orders_differ(double plus, double minus, double delta, bool need_pair);

    // ---- room.cpp: memory, threads, the per-query state ----
    void start_query();
    status room(std::size_t n);
    bool split(std::size_t count) const;
    int parts_for(std::size_t count) const;
    // The lowest key bit that the base order is sorted on: the top base_bits bits, or
    // fewer where the line index or position needs more than 64 - base_bits bits.
    int base_low() const { return std::max(shift_, 64 - std::max(tune_.base_bits, shift_)); }
    // Whether partition keeps the double forms of the lines for gather, in the spare
    // buffers: on small sets; and on a set of any size that one thread partitions where
    // the extended type is emulated, whose determinants cost more than the memory (20
    // bytes a line) and the random reads of the kept forms. In WebAssembly computing
    // them twice took a third of the search's time on 100,000 lines; the hardware's
    // long double computes them again instead.
    bool keep(std::size_t n) const {
        return n < static_cast<std::size_t>(tune_.radix_from) || (std::is_same<real, ext>::value && !split(n));
    }
    // The first spare buffer's size for m lines: on large sets, room for a copy of them.
    std::size_t spare_cells(std::size_t m) const {
        return m >= static_cast<std::size_t>(tune_.ordered_from) ? m + (m + 1) / 2 : m;
    }

    // ---- gather.cpp: partition, base order, candidate pairs ----
    status partition(int u, int v, int& first, double on_line);
    void gather(cell* sorted, double on_line);
    struct picks;
    void sort_run(cell* al, cell* be, int s, int t, double on_line);
    void refine(cell* al, cell* be, double on_line);

    // ---- small.cpp: the front of the search on small sets ----
    bool small(std::size_t n) const { return n <= static_cast<std::size_t>(tune_.small_max); }
    status small_front(int u, int v, int& first, double on_line);
    void small_candidates(bool all);

    // ---- sort.cpp: the sorts of items ----
    cell* sort_items(cell* first, cell* second, int count, int low);
    cell* by_top_digit(cell* src, cell* dst, int count, int low, int parts, int bits);
    void fix_ties(cell* items, int count, double e);

    // ---- ranges.cpp: the proven ranges (witness, calm) and the double forms' order ----
    void bounds(double e, int k, double& lo, double& hi) const;  // inline, below
    void bounds_on_stack(const double (&e)[2], double (&lo)[2][small_cap], double (&hi)[2][small_cap]) const;  // inline, below
    int approx_order(double e, int x, int y) const;
    span reach(int x, int y) const;
    bool below_at(double e, int x, int y) const { return approx_order(e, x, y) < 0; }
    span proven_below(int x, int y) const;
    void witness(int x, int y);
    void find_calm();
    void calm_on_stack();
    bool ascending(double e, int from, int to) const;
    void edges(double delta, double& plus, double& minus) const;  // inline, below
    span crosswise(span plus, span minus) const;
    bool swaps(double plus, double minus, int x, int y) const;
    bool first_on(double e, int x, int y, int approx) const;
    bool pair_test(double plus, double minus);
    finding pair_group(int x, double plus, double minus) const;

    // ---- walks.cpp: the strip test by the double forms, its groups ----
    int filtered(double plus, double minus, bool need_pair);
    int filtered_on(double plus, double minus, bool need_pair, bool two);
    int walk_small(double plus, double minus, bool need_pair);
    int grouped(double plus, double minus, bool need_pair);
    // One thread's share of the groups of a strip test on several threads: the large ones
    // listed in big for after (their tests use every thread), the small ones tested at
    // once; the last one tested, which differs if any did, is kept.
    struct group_tests {
        group_tests(const crossing_search& s, int* b, double p, double m, bool pair)
            : search(s), big(b), plus(p), minus(m), need_pair(pair) {}
        const crossing_search& search;
        int* big;
        double plus, minus;
        bool need_pair;
        int count = 0;          // of big's entries, two a group
        std::size_t reads = 0;  // lines tested
        finding small;
        bool operator()(int from, int to) {
            if (to - from > search.tune_.group_max) {
                big[count++] = from;
                big[count++] = to;
                return false;
            }
            reads += static_cast<std::size_t>(to - from);
            small = search.small_test(from, to, plus, minus, need_pair);
            return small.differ;
        }
    };
    void take(const finding& f, bool need_pair);
    int segment(int from, int to, double plus, double minus, bool need_pair);
    template <class T>
    int walk(double plus, double minus, bool stop, T&& test) const;
    template <class T>
    int walk_range(double plus, double minus, int from, int to, walk_state& st, bool stop, bool close_last, T&& test,
                   int& at) const;
    int split_walk(double plus, double minus, bool need_pair);

    // ---- exact.cpp: exact keys, the exact tests of groups ----
    line line_of(int k) const {
        if (!ordered_ok_) return set_.lines()[line_[k]];
        return packed_ ? unpack(spare_[0][static_cast<std::size_t>(k)].item) : line_in(ordered_, k);
    }
    double key_of(double e, int k) const;
    finding small_test(int from, int to, double plus, double minus, bool need_pair) const;
    int least(double e, int from, int to) const;
    finding full_test(int from, int to, double plus, double minus, bool need_pair);

    // ---- base_order.cpp: the exact tests that walk the base order ----
    int in_base_order(int from, int to, double plus, double minus, int& at, int calm = 0) const;
    int in_order_from(int lo, int hi, double plus, double minus, int calm, int& r, int part = 0,
                      const std::atomic<int>* first_swap = nullptr) const;
    void quotients(double plus, double minus, int p, int size, double* qp, double* qm) const;
    bool below(double e, double qx, int x, double qy, int y) const;
    double quotient_at(double e, int k) const;
    finding first_pair_in_base_order(int from, int to, double plus, double minus, int calm = 0);
    void last_to_first(double e, int lo, int hi, int& least, double& q_least, int& first, int& second) const;
    void order_lines();

    // ---- The state: per object, per query, per strip test ----

    // Per line of the set: the lines parallel to the query.
    array<int> par_;
    int par_count_ = 0, m_ = 0;

    // The lines not parallel to the query ("npar"), in base order: by where they meet
    // the query line itself, as the double form of the key tells it. Both edge orders
    // are usually this order or close to it, and walking the lines in it keeps every
    // pass sequential; no test depends on it being exact. Positions in it are "base
    // positions". Per base position: the line's index, and the key on an edge e as the
    // affine function al + be * e in double arithmetic, which is close enough to the
    // exact key to prove most comparisons without it (see filtered). al and be live in
    // the two buffers of the base order's sort (which of them is which is up to the
    // sort), so every query on many lines touches 20 bytes a line of its memory.
    array<int> line_;
    // The lines of npar themselves in base order, once the exact tests have read many of
    // them: then they read this in order, not the set at random (a trip to memory a line).
    // A copy in the first spare buffer, 8 bytes a line where every line packs (the
    // buffer's own size), else 12 (in the room that the buffer has for it on large sets):
    // it holds until a sort needs the buffer.
    const unsigned char* ordered_ = nullptr;
    bool ordered_ok_ = false;
    bool packed_ = false;
    bool dense_ = false;         // the last exact tests took a good part of the lines
    bool busy_ = false;          // the last filtered test took many lines into groups
    bool dense_failed_ = false;  // a pass over all of them in base order could not tell
    std::size_t exact_reads_ = 0;  // lines read by the exact tests of this query so far
    const cell* al_ = nullptr;
    const cell* be_ = nullptr;

    // Sort items: the top bits of a key and, below them, a line index or a base
    // position (shift_ bits). Two buffers for the base order's radix sort, and two more
    // for the exact tests' sorts, touched only when a test comes down to large groups
    // of close keys.
    array<cell> cells_[2];
    array<cell> spare_[2];
    array<double> lows_;  // grouped's lowest interval ends, one pair per block of lines
    array<int> big_[2];   // the large groups that each thread of filtered leaves for after
    int shift_ = 0;
    array<int> hist_;     // the radix sort's digit counts, one set per part
    int hist_parts_ = 2;  // the parts that hist_ has room for

    // Pairs that may prove "the orders differ" without a sort: the last pair that did,
    // and the neighbours in base order whose crossings lie nearest the query line.
    static const int max_cand = 4;
    int cand_[max_cand];          // the pair (cand[i], cand[i] + 1), base positions
    double cand_dist_[max_cand];  // estimated distance of its crossing, ascending
    int cand_count_ = 0;
    bool cand_more_ = false;      // a small set's candidates past the first, not yet picked
    int wit1_ = -1, wit2_ = -1;  // the last proving pair, or -1
    span wit_below_, wit_above_;  // the edges on which wit1 is proven below, above wit2
    span wit_delta_;              // the half-widths whose edges lie in those, crosswise
    // The edges on which every line is proven below the next in base order (found at
    // the first strip test that answers "equal", as it is no use before).
    span calm_;
    bool calm_tried_ = false;
    double calm_delta_ = -1;  // the half-widths up to which both edges lie in calm_
    double on_line_ = 0;
    real nw_ = 0;  // the query line's constant over its norm
    int line1_ = -1, line2_ = -1;

    double nu_ = 0, nv_ = 0;
    bool vertical_ = false;  // the query has v = 0: keys are y-coordinates
    const line_set& set_;
    int threads_;
    tuning tune_;  // the sizes at which the stages change their method (tuning.hpp)
    std::size_t room_for_ = static_cast<std::size_t>(-1);  // the set size room() last made room for
    mutable team team_;
    team* crew_ = &team_;  // the team the passes run on: team_, or one lent (lend)
};

}  // namespace detail

// The interval of the key of base position k on the edge e, from its double form;
// inlined, as the passes of grouped call it for every line.
CAB_INLINE void detail::crossing_search::bounds(double e, int k, double& lo, double& hi) const {
    double a = al_[k].term, b = be_[k].term;
    double key = a + b * e;
    double r = radius(a, b, std::fabs(e));
    lo = key - r;
    hi = key + r;
}

// bounds for every base position of a small set on the edges e[0] and e[1], into arrays:
// the same values, in loops that are vectorised (the small set's calm range and walk
// compare them many times over).
CAB_INLINE void detail::crossing_search::bounds_on_stack(const double (&e)[2], double (&lo)[2][small_cap],
                                                          double (&hi)[2][small_cap]) const {
    const cell* __restrict al = al_;
    const cell* __restrict be = be_;
    for (int end = 0; end < 2; ++end) {
        const double abs_e = std::fabs(e[end]);
        for (int k = 0; k < m_; ++k) {
            const double a = al[k].term, b = be[k].term;
            const double key = a + b * e[end], r = radius(a, b, abs_e);
            lo[end][k] = key - r;
            hi[end][k] = key + r;
        }
    }
}

// The two edges of the strip of half-width delta. Both move monotonically with delta
// (each is a correctly rounded sum, rounded again), which is what lets a range of edges
// become a range of half-widths below.
CAB_INLINE void detail::crossing_search::edges(double delta, double& plus, double& minus) const {
    plus = to_double(nw_ + delta);
    minus = to_double(nw_ - delta);
}

}  // namespace cab
