// The nearest-crossing search; see nearest_crossing.hpp for what it answers.
//
// Every strip test answers exactly as sorting both edge orders and comparing them would,
// from the same keys computed the same way, but it rarely sorts. One pair of lines that
// changes order between the edges proves "the orders differ", and good pairs are known
// in advance. Otherwise a pass in double arithmetic, with a proven bound on how far it
// can be from the exact key, settles every pair of lines whose keys are not close; only
// the few groups of lines whose keys are close get exact keys and a sort. Most strip
// tests look at no line at all: ranges of half-widths on which one of these proofs holds
// throughout are found once per query and settle them (see witness and find_calm). A
// query alone on many lines splits its passes, and its groups, over two threads.
//
// Floating point: `real` is the x87 extended type, which evaluates with a 64-bit
// significand: the hardware's long double on x86, elsewhere its bit-exact emulation
// (extended.hpp), so every platform prints the same bytes. Every to_double applied to it
// is a rounding point of the answers and must stay; fabs_ext, sqrt_ext, half and eps9
// stand for std::fabs, std::sqrt, 0.5L and 1e-9L on it. All extended arithmetic is in
// the few functions right below, in edges() and in search().
#include <cab/nearest_crossing.hpp>

#include "nearest_crossing/extended.hpp"
#include "nearest_crossing/radix.hpp"
#include "common/two_way.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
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
                             "two lines of the set are one line written with proportional coefficients"};

status broken(const contract& c) {
    status s = fail(errc::contract_broken);
    s.detail = c.cond;
    s.reason = c.reason;
    return s;
}

// ---- Extended arithmetic ----

// Inlined into the loops over lines, so that the conversions of the query's own values
// (nu, nv, the edge) to the extended type are made once per loop, not once per line.
#define CAB_INLINE inline __attribute__((always_inline))

// Cramer's rule for a1*x + b1*y = -c1, a2*x + b2*y = -c2, evaluated at extended
// precision; false when the lines are parallel by the 1e-9 threshold.
bool intersect(double a1, double b1, double c1, double a2, double b2, double c2, double& x, double& y) {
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

CAB_INLINE real edge_det(const frame& q, int a, int b) { return static_cast<real>(q.nu) * b - static_cast<real>(a) * q.nv; }

CAB_INLINE bool det_too_small(real det) { return fabs_ext(det) < eps9; }

// Where the line (a, b, c) meets the edge nu*x + nv*y + e = 0: intersect's Cramer's
// rule, except that the term nv*(-c) of the x-coordinate is rounded to double before it
// is subtracted, as the two edges of one step share it. det is edge_det(q, a, b), which
// the caller has checked. Every key of the search comes from here, so every key is the
// same.
CAB_INLINE real edge_num(const frame& q, double e, int a, int b, int c) {
    real ck = c;
    if (q.vertical) return q.nu * -ck - a * -static_cast<real>(e);
    double term = to_double(q.nv * -ck);
    return -static_cast<real>(e) * b - term;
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

bool packs(const line& l) {
    auto fits = [](int x) { return x >= -pack_bias && x < pack_bias; };
    return fits(l.a) && fits(l.b) && fits(l.c);
}

std::uint64_t pack(const line& l) {
    auto part = [](int x) { return static_cast<std::uint64_t>(x + pack_bias); };
    return part(l.a) << (2 * pack_bits) | part(l.b) << pack_bits | part(l.c);
}

CAB_INLINE line unpack(std::uint64_t x) {
    auto part = [](std::uint64_t y) { return static_cast<int>(y & pack_mask) - pack_bias; };
    return line{part(x >> (2 * pack_bits)), part(x >> pack_bits), part(x)};
}

// Where the exact tests read a line from: the set, at its index; a copy of the lines in
// base order, as bytes; or such a copy packed.
enum class source { set, bytes, packed };

// The quotients (edge_quotient) of the lines from [0, size) of a source (set: src[at[k]];
// bytes and packed: the copy from its line 0) on the edge plus into qp and, with both,
// on the edge minus into qm. One loop for each kind of key and of source, and no calls,
// so that the x87 registers keep the query's values.
template <bool vertical, source from, bool both>
void quotients_of(const frame& q, double plus, double minus, const line* src, const int* at, const void* copy, int size,
                  double* qp, double* qm) {
    const frame f{q.nu, q.nv, vertical};
    const unsigned char* bytes = static_cast<const unsigned char*>(copy);
    const std::uint64_t* packed = static_cast<const std::uint64_t*>(copy);
    // A block at a time (extended_block): the numerators and determinants, then the
    // divisions, two at a time where the processor can.
    double dets[extended_block];
    for (int s = 0; s < size; s += extended_block) {
        const int end = std::min(size, s + extended_block);
        for (int k = s; k < end; ++k) {
            if (from == source::set && k + 64 < size) __builtin_prefetch(&src[at[k + 64]]);
            const line l = from == source::set ? src[at[k]] : from == source::bytes ? line_in(bytes, k) : unpack(packed[k]);
            dets[k - s] = to_double(edge_det(f, l.a, l.b));
            qp[k] = to_double(edge_num(f, plus, l.a, l.b, l.c));
            if (both) qm[k] = to_double(edge_num(f, minus, l.a, l.b, l.c));
        }
        for (int k = s; k < end; ++k) qp[k] = edge_quotient(qp[k], dets[k - s]);
        if (both)
            for (int k = s; k < end; ++k) qm[k] = edge_quotient(qm[k], dets[k - s]);
    }
}

using quotient_fill = void (*)(const frame&, double, double, const line*, const int*, const void*, int, double*,
                               double*);

// The loop for one edge or both; chosen by branches rather than from a table, so that the
// library keeps no data of its own that the loader would have to relocate and write.
template <bool vertical>
quotient_fill quotient_loop(source from, bool both) {
    if (from == source::set)
        return both ? quotients_of<vertical, source::set, true> : quotients_of<vertical, source::set, false>;
    if (from == source::bytes)
        return both ? quotients_of<vertical, source::bytes, true> : quotients_of<vertical, source::bytes, false>;
    return both ? quotients_of<vertical, source::packed, true> : quotients_of<vertical, source::packed, false>;
}

// ---- Keys as integers ----

// Unsigned integers that sort as the doubles do; -0 maps to +0 so that the two tie.
std::uint64_t order_bits(double x) {
    if (x == 0) x = 0;
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return (u >> 63) ? ~u : u | (std::uint64_t(1) << 63);
}

// The order of the sort: by key, equal keys by line index.
bool before(std::uint64_t k1, int j1, std::uint64_t k2, int j2) { return k1 < k2 || (k1 == k2 && j1 < j2); }

// The order of two exact keys from their quotients qx, qy (edge_quotient): -1 when the
// key of x is proven below that of y, 1 when above, 0 when they are too close to tell.
//
// With u = 2^-53: the numerator and the determinant are each rounded to double once and
// divided once, so q is within 3.01u * |q| of the quotient Q of the extended numerator
// and determinant. The key is Q rounded to 64 bits, then to 53, within (u + 2^-64) * |Q|
// of Q. So a gap between qx and qy of more than 4.1u * (|qx| + |qy|) puts the keys
// strictly in the same order, ties and line indexes apart; tight is twice that, which
// covers the roundings of the test itself.
const double tight = 1.0 / (std::uint64_t(1) << 50);

CAB_INLINE int quotient_order(double qx, double qy) {
    const double r = tight * (std::fabs(qx) + std::fabs(qy)) + 1e-300;
    if (qy - qx > r) return -1;
    if (qx - qy > r) return 1;
    return 0;
}

// How far the double form al + be * e may be from the exact key, relative to
// |al| + |be * e|: the error is at most about 9.2 * 2^-53 (see edge_affine), the bound
// is more than three times that, which also covers the roundings of computing the bound
// and the interval ends.
const double slack = 1.0 / (std::uint64_t(1) << 48);
// An absolute floor against underflow in the products.
const double floor_abs = 1e-300;

// The half-width of the interval around the double form a + b * e of a key, given |e|.
inline double radius(double a, double b, double abs_e) { return slack * (std::fabs(a) + std::fabs(b) * abs_e) + floor_abs; }

// Small sets sort by comparison; large ones by radix over the items' key bits.
const int radix_from = 1024;
// A group of close keys at most this large is sorted on the stack; a larger one in the
// item buffers.
const int group_max = 256;
// A run of at most this many lines with equal key bits in the base order's sort is put in
// order by insertion.
const int few_run = 16;
// A group of fewer lines than this is sorted by insertion without first trying the base order.
const int sorted_below = 24;
// The key bits that the base order is sorted on: two passes of 16 bits.
const int base_bits = 32;
// Radix sorts of this many items and more take 16 bits a pass rather than 11; the
// count arrays hold max_digits digits of either width per thread.
const int wide_from = 1 << 18;
const int max_digits = 6;
// grouped keeps the lowest interval ends once per block of this many base positions.
const int block = 128;
// A helper thread pays off from this many lines on.
const std::size_t split_from = 200000;
// The exact tests pass over all the lines in base order, reading a copy of them in that
// order, once a strip test has taken a sixteenth of them into its groups, on sets of at
// least this many lines (smaller ones stay in the cache anyway).
const int ordered_from = 1 << 16;

}  // namespace

namespace detail {

// The state and steps of the search behind crossing_query: kept out of the installed
// header, so that users see only the calls.
class crossing_search {
public:
    crossing_search(const line_set& set, int threads) : set_(set), threads_(threads) {}

    void set_threads(int threads) { threads_ = threads; }

    // Runs f(0) and f(1), on two threads when parallel, each part with the x87 precision
    // of the search: the helper thread starts with whatever the system gives new
    // threads. One helper thread serves every pass of the object's queries: starting a
    // thread for each pass cost more than the passes of many strip tests. Parts never
    // ask for two threads themselves.
    template <class F>
    void in_two(bool parallel, F&& f) const {
        auto part = [&f](int k) {
            x87_precision precision;
            f(k);
        };
        if (parallel) {
            helper_.run(part);
        } else {
            f(0);
            f(1);
        }
    }
    status reserve(std::size_t n);
    void populate(int part, int parts) const;
    status answer(int u, int v, int w, double& distance);
    status explain(int u, int v, int w, crossing_answer& result);

private:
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

    // answer() and explain() once the x87 precision is set; fills why when it is not null.
    status search(int u, int v, int w, double& distance, crossing_answer* why);
    status room(std::size_t n);
    bool split(std::size_t count) const;
    static bool keep(std::size_t n) { return n < static_cast<std::size_t>(radix_from); }
    // The first spare buffer's size for m lines: on large sets, room for a copy of them.
    static std::size_t spare_cells(std::size_t m) {
        return m >= static_cast<std::size_t>(ordered_from) ? m + (m + 1) / 2 : m;
    }
    line line_of(int k) const {
        if (!ordered_ok_) return set_.lines()[line_[k]];
        return packed_ ? unpack(spare_[0][static_cast<std::size_t>(k)].item) : line_in(ordered_, k);
    }
    double key_of(double e, int k) const;
    void bounds(double e, int k, double& lo, double& hi) const;
    int approx_order(double e, int x, int y) const;
    span reach(int x, int y) const;
    bool below_at(double e, int x, int y) const { return approx_order(e, x, y) < 0; }
    span proven_below(int x, int y) const;
    void witness(int x, int y);
    void find_calm();
    bool ascending(double e) const;
    void edges(double delta, double& plus, double& minus) const;
    span crosswise(span plus, span minus) const;
    bool swaps(double plus, double minus, int x, int y) const;
    cell* sort_items(cell* first, cell* second, int count, int low);
    cell* by_top_digit(cell* src, cell* dst, int count, int low, int half);
    void fix_ties(cell* items, int count, double e);
    status partition(int u, int v, int& first, double on_line);
    void gather(cell* sorted, double on_line);
    struct picks;
    void sort_run(cell* al, cell* be, int s, int t, double on_line);
    void refine(cell* al, cell* be, double on_line);
    int filtered(double plus, double minus, bool need_pair);
    int filtered_on(double plus, double minus, bool need_pair, bool two);
    int grouped(double plus, double minus, bool need_pair);
    // What the exact test of a group found: whether the orders differ in it, and the
    // pair that shows it (base positions).
    struct finding {
        bool differ = false;
        int first = -1, second = -1;
    };
    finding small_test(int from, int to, double plus, double minus, bool need_pair) const;
    // One thread's share of the groups of a strip test on two threads: the large ones
    // listed in big for after (their tests use both threads), the small ones tested at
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
            if (to - from > group_max) {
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
    template <class T>
    int walk(double plus, double minus, bool stop, T&& test) const;
    template <class T>
    int walk_range(double plus, double minus, int from, int to, walk_state& st, bool stop, bool close_last, T&& test,
                   int& at) const;
    int split_walk(double plus, double minus);
    int least(double e, int from, int to) const;
    int in_base_order(int from, int to, double plus, double minus, int& at, int calm = 0) const;
    int in_order_from(int lo, int hi, double plus, double minus, int calm, int& r) const;
    void quotients(double plus, double minus, int p, int size, double* qp, double* qm) const;
    bool below(double e, double qx, int x, double qy, int y) const;
    double quotient_at(double e, int k) const;
    int first_pair_in_base_order(int from, int to, double plus, double minus, int calm = 0);
    void last_to_first(double e, int lo, int hi, int& least, double& q_least, int& first, int& second) const;
    void order_lines();
    bool full_test(int from, int to, double plus, double minus, bool need_pair);
    bool orders_differ(double plus, double minus, double delta, bool need_pair);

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
    array<int> hist_;  // the radix sort's digit counts, one set per thread

    // Pairs that may prove "the orders differ" without a sort: the last pair that did,
    // and the neighbours in base order whose crossings lie nearest the query line.
    static const int max_cand = 4;
    int cand_[max_cand];          // the pair (cand[i], cand[i] + 1), base positions
    double cand_dist_[max_cand];  // estimated distance of its crossing, ascending
    int cand_count_ = 0;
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
    mutable two_way_helper helper_;
};

}  // namespace detail

using detail::crossing_search;

status line_set::assign(const line* lines, std::size_t n) {
    n_ = 0;
    if (!lines_.reserve(n)) return fail(errc::out_of_memory);
    std::copy(lines, lines + n, lines_.data());
    n_ = n;
    return {};
}

void line_set::adopt(array<line>&& lines, std::size_t n) {
    lines_ = std::move(lines);
    n_ = n < lines_.size() ? n : lines_.size();
}

bool crossing_search::split(std::size_t count) const { return threads_ > 1 && count >= split_from; }

double crossing_search::key_of(double e, int k) const {
    const line l = line_of(k);
    return edge_key(frame{nu_, nv_, vertical_}, e, l.a, l.b, l.c);
}

// The interval of the key of base position k on the edge e, from its double form;
// inlined, as the passes of grouped call it for every line.
CAB_INLINE void crossing_search::bounds(double e, int k, double& lo, double& hi) const {
    double a = al_[k].term, b = be_[k].term;
    double key = a + b * e;
    double r = radius(a, b, std::fabs(e));
    lo = key - r;
    hi = key + r;
}

// -1 when the key of x is proven below that of y on the edge e, 1 when above, 0 when
// the double forms cannot tell.
int crossing_search::approx_order(double e, int x, int y) const {
    double lx, hx, ly, hy;
    bounds(e, x, lx, hx);
    bounds(e, y, ly, hy);
    if (hx < ly) return -1;
    if (hy < lx) return 1;
    return 0;
}

// Ranges of edges on which an order is proven, so that a strip test whose edges lie in
// one is answered without looking at the lines.
//
// For base positions x and y, let F(e) = (al_y + be_y * e) - (al_x + be_x * e)
// - t * (|al_x| + |al_y| + (|be_x| + |be_y|) * |e|), in real arithmetic on the doubles
// al, be. With t = 6.1 * 2^-53, F(e) > 0 proves the exact key of x below that of y on
// the edge e: each exact key is within 6.01 * 2^-53 * (|al| + |be * e|) of its real
// al + be * e (see edge_affine; the roundings of the double form itself are not in it).
// approx_order(e, x, y) < 0, as computed, proves F(e) > 0 with t = 28 * 2^-53: the
// radius is 32 * 2^-53 times the same sum, and the roundings of the keys, radii and
// interval ends take less than 4 * 2^-53 of it.
//
// F is concave in e: a linear function less a multiple of |e|. So where it is positive
// at two edges it is positive at every edge between them, and approx_order checked at
// the two ends of a range proves the order on the whole range. The ends themselves may
// come from any estimate; only the check at them is trusted.

namespace {

// Where c0 + c * e > 0, c being cp for e >= 0 and cm for e < 0 (concave when cp <= cm):
// an interval, as an estimate; NaN ends come out as an empty span.
void positive(double c0, double cp, double cm, double& lo, double& hi) {
    const double inf = std::numeric_limits<double>::infinity();
    // The part at e >= 0, then the part at e < 0.
    double plo = 0, phi = inf, nlo = -inf, nhi = 0;
    bool pos = true, neg = true;
    if (cp > 0) {
        plo = std::max(0.0, -c0 / cp);
    } else if (cp < 0) {
        phi = -c0 / cp;
        pos = phi > 0;
    } else {
        pos = c0 > 0;
    }
    if (cm > 0) {
        nlo = -c0 / cm;
        neg = nlo < 0;
    } else if (cm < 0) {
        nhi = std::min(0.0, -c0 / cm);
    } else {
        neg = c0 > 0;
    }
    lo = neg ? nlo : plo;
    hi = pos ? phi : nhi;
    if (!pos && !neg) lo = 1, hi = 0;
}

}  // namespace

// An estimate of the edges on which x is below y by the double forms: where F, with
// twice the radius's factor, is positive, so that the check at its ends passes with
// room to spare. Clipped to the edges a search can test.
crossing_search::span crossing_search::reach(int x, int y) const {
    const double ax = al_[x].term, bx = be_[x].term, ay = al_[y].term, by = be_[y].term;
    const double s = 2 * slack, sb = s * (std::fabs(bx) + std::fabs(by));
    double c0 = (ay - ax) - s * (std::fabs(ax) + std::fabs(ay)) - 4 * floor_abs;
    span r;
    positive(c0, (by - bx) - sb, (by - bx) + sb, r.lo, r.hi);
    // Every edge of a search lies within 1000000100 of the query line's own constant.
    const double far = 2e9;
    r.lo = std::max(r.lo, on_line_ - far);
    r.hi = std::min(r.hi, on_line_ + far);
    if (!(r.lo <= r.hi)) r = span();
    return r;
}

// reach, checked at its ends.
crossing_search::span crossing_search::proven_below(int x, int y) const {
    span r = reach(x, y);
    if (r.lo <= r.hi && !(below_at(r.lo, x, y) && below_at(r.hi, x, y))) r = span();
    return r;
}

// The two edges of the strip of half-width delta. Both move monotonically with delta
// (each is a correctly rounded sum, rounded again), which is what lets a range of edges
// become a range of half-widths below.
CAB_INLINE void crossing_search::edges(double delta, double& plus, double& minus) const {
    plus = to_double(nw_ + delta);
    minus = to_double(nw_ - delta);
}

// The half-widths whose plus edge lies in the span plus and whose minus edge lies in the
// span minus: an interval, as the plus edge only grows with delta and the minus edge only
// falls. Estimated, then checked at its two ends (an end that fails moves inwards, by a
// growing step, a few times); between the ends each edge lies between its values at the
// ends, so inside its span.
crossing_search::span crossing_search::crosswise(span plus, span minus) const {
    span d;
    if (!(plus.lo <= plus.hi && minus.lo <= minus.hi)) return d;
    d.lo = std::max(std::max(plus.lo - on_line_, on_line_ - minus.hi), 0.0);
    d.hi = std::min(plus.hi - on_line_, on_line_ - minus.lo);
    auto fits = [&](double delta) {
        double p, m;
        edges(delta, p, m);
        return plus.has(p) && minus.has(m);
    };
    double step_lo = 0x1p-52 * (std::fabs(on_line_) + d.lo) + 1e-300;
    double step_hi = 0x1p-52 * (std::fabs(on_line_) + std::fabs(d.hi)) + 1e-300;
    for (int tries = 0; tries < 6 && d.lo <= d.hi; ++tries) {
        bool low = fits(d.lo), high = fits(d.hi);
        if (low && high) return d;
        if (!low) {
            d.lo += step_lo;
            step_lo *= 16;
        }
        if (!high) {
            d.hi -= step_hi;
            step_hi *= 16;
        }
    }
    return span();
}

// Takes the pair at base positions x, y as the one to try first, with the edges on which
// it is proven to be in either order, and the half-widths at which it is proven to swap.
void crossing_search::witness(int x, int y) {
    wit1_ = x;
    wit2_ = y;
    wit_below_ = proven_below(x, y);
    wit_above_ = proven_below(y, x);
    span d1 = crosswise(wit_below_, wit_above_), d2 = crosswise(wit_above_, wit_below_);
    wit_delta_ = d1.hi - d1.lo >= d2.hi - d2.lo ? d1 : d2;
    if (!(d1.lo <= d1.hi)) wit_delta_ = d2;
    if (!(d2.lo <= d2.hi)) wit_delta_ = d1;
}

// Is every line proven below the next in base order on the edge e? The check of
// approx_order, with each interval computed once.
bool crossing_search::ascending(double e) const {
    double lo, hi, prev = -std::numeric_limits<double>::infinity();
    for (int k = 0; k < m_; ++k) {
        bounds(e, k, lo, hi);
        if (!(prev < lo)) return false;
        prev = hi;
    }
    return true;
}

// The edges on which every line is below the next in base order: on any two of them,
// both sorted orders are the base order. One pass estimates the range, two check it.
// The estimate: on the edges within h of the query line, F of a pair (with twice the
// radius's factor, s) is at least its value on the query line less h times the most it
// can fall per unit of e, so h is that value over that rate, the least over all pairs.
void crossing_search::find_calm() {
    calm_tried_ = true;
    const int m = m_;
    const double s = 2 * slack, on = on_line_, abs_on = std::fabs(on);
    // On large sets, also each side on its own: F of a pair falls towards larger edges
    // only as fast as its slope b1 - b0 is below sb, towards smaller ones as fast as it
    // is above -sb. Where the lines meet on one side of the query line only (through one
    // point, say), the other side stays calm much farther, and a strip test whose edge
    // lies there needs the keys of the other edge alone (see orders_differ).
    const double far = 2e9;
    const bool sides = m >= ordered_from, par = split(static_cast<std::size_t>(m));
    // The pairs (k, k + 1) in two parts, each with its own least distances.
    double hs[2] = {far, far}, lows[2] = {far, far}, highs[2] = {far, far};
    const int half = (m - 1) / 2;
    in_two(par, [&](int part) {
        const int from = part ? half : 0, to = part ? m - 1 : half;
        double h = far, h_lo = far, h_hi = far;
        for (int k = from; k < to; ++k) {
            const double a0 = al_[k].term, b0 = be_[k].term, a1 = al_[k + 1].term, b1 = be_[k + 1].term;
            const double sb = s * (std::fabs(b0) + std::fabs(b1));
            double f = (a1 + b1 * on) - (a0 + b0 * on) - s * (std::fabs(a0) + std::fabs(a1)) - sb * abs_on - 4 * floor_abs;
            if (!(f > 0)) {
                h = -1;
                break;
            }
            h = std::min(h, f / (std::fabs(b1 - b0) + sb));
            if (sides) {
                const double up = sb - (b1 - b0), down = sb + (b1 - b0);
                if (up > 0) h_hi = std::min(h_hi, f / up);
                if (down > 0) h_lo = std::min(h_lo, f / down);
            }
        }
        hs[part] = h;
        lows[part] = h_lo;
        highs[part] = h_hi;
    });
    const double h = std::min(hs[0], hs[1]), h_lo = std::min(lows[0], lows[1]), h_hi = std::min(highs[0], highs[1]);
    // Checked at its ends, the two at once; failing that (or on small sets), the same
    // distance on both sides.
    span r;
    for (int tries = sides ? 0 : 1; tries < 2 && h > 0; ++tries) {
        r.lo = on - (tries == 0 ? h_lo : h);
        r.hi = on + (tries == 0 ? h_hi : h);
        bool fine[2];
        in_two(par, [&](int part) { fine[part] = ascending(part ? r.hi : r.lo); });
        if (fine[0] && fine[1]) break;
        r = span();
    }
    calm_ = r;
    span d = crosswise(r, r);
    calm_delta_ = d.lo <= d.hi ? d.hi : -1;
}

// Does the pair at base positions x, y meet the two edges in different orders? One such
// pair means the two sorted orders differ.
bool crossing_search::swaps(double plus, double minus, int x, int y) const {
    // The double forms settle it when the keys are far apart on both edges.
    int dp = approx_order(plus, x, y), dm = approx_order(minus, x, y);
    if (dp != 0 && dm != 0) return dp != dm;
    int jx = line_[x], jy = line_[y];
    bool on_plus = before(order_bits(key_of(plus, x)), jx, order_bits(key_of(plus, y)), jy);
    bool on_minus = before(order_bits(key_of(minus, x)), jx, order_bits(key_of(minus, y)), jy);
    return on_plus != on_minus;
}

// Sorts the items first[0, count) by their bits from bit low up, with second as the
// other buffer, keeping the order of the items for ties there (low is at least shift_,
// so the line or position bits are in ascending order already). Large sets: stable LSD
// radix sort, 11 or 16 bits a pass, skipping passes in which every item has the same
// digit; small ones by comparison of the whole item, which orders them the same way
// where the bits below low are in ascending order and differently only where the caller
// does not mind. Returns the buffer that holds the result.
crossing_search::cell* crossing_search::sort_items(cell* first, cell* second, int count, int low) {
    cell* buf[2] = {first, second};
    if (count < radix_from) {
        std::sort(first, first + count, [](const cell& x, const cell& y) { return x.item < y.item; });
        return first;
    }
    // Digits of 11 bits keep the counts in the first-level cache; on very large sets,
    // digits of 16 bits save a pass, and their counts are still small next to the items.
    const int bits = count >= wide_from ? 16 : 11;
    const int radix = 1 << bits;
    const std::uint64_t digit = static_cast<std::uint64_t>(radix - 1);
    const int digits = (64 - low + bits - 1) / bits;
    int* hist = hist_.data();
    const bool par = split(static_cast<std::size_t>(count));
    // Each half of the positions scatters its own items; a sequential sort has one part.
    const int half = par ? count / 2 : count;
    auto range = [&](int part, int& lo, int& hi) {
        lo = part ? half : 0;
        hi = part ? count : half;
    };
    // Every digit counted once, for the passes to skip: the counts of a digit do not
    // change from pass to pass. The counts of digit d of part p are at (2d + p) * radix,
    // so that the base order's sort touches the first few only.
    in_two(par, [&](int part) {
        int* h = hist + part * radix;
        for (int d = 0; d < digits; ++d) std::memset(h + 2 * d * radix, 0, sizeof(int) * static_cast<std::size_t>(radix));
        const cell* it = buf[0];
        int lo, hi;
        range(part, lo, hi);
        // The base order's sorts (two or three digits) count them all at once: a loop
        // over the digits costs twice as much.
        int *h0 = h, *h1 = h + 2 * radix, *h2 = h + 4 * radix;
        if (digits == 3) {
            for (int i = lo; i < hi; ++i) {
                const std::uint64_t x = it[i].item >> low;
                ++h0[x & digit];
                ++h1[(x >> bits) & digit];
                ++h2[(x >> (2 * bits)) & digit];
            }
        } else if (digits == 2) {
            for (int i = lo; i < hi; ++i) {
                const std::uint64_t x = it[i].item >> low;
                ++h0[x & digit];
                ++h1[(x >> bits) & digit];
            }
        } else {
            for (int i = lo; i < hi; ++i)
                for (int d = 0; d < digits; ++d) ++h[2 * d * radix + static_cast<int>((it[i].item >> (low + bits * d)) & digit)];
        }
    });
    if (digits == 2 && bits == 16) {
        cell* sorted = by_top_digit(buf[0], buf[1], count, low, half);
        if (sorted) return sorted;
    }
    int from = 0;
    bool first_pass = true;
    for (int d = 0; d < digits; ++d) {
        const int shift = low + bits * d;
        int* h0 = hist + 2 * d * radix;
        int* h1 = h0 + radix;
        int one = static_cast<int>((buf[from][0].item >> shift) & digit);
        if (h0[one] + h1[one] == count) continue;
        const cell* src = buf[from];
        cell* dst = buf[1 - from];
        // After a pass the halves of the positions hold other items: count them anew.
        if (par && !first_pass) {
            in_two(true, [&](int part) {
                int* h = part ? h1 : h0;
                std::memset(h, 0, sizeof(int) * static_cast<std::size_t>(radix));
                int lo, hi;
                range(part, lo, hi);
                for (int i = lo; i < hi; ++i) ++h[(src[i].item >> shift) & digit];
            });
        }
        first_pass = false;
        // Offsets: within a digit, the first half's items go before the second half's.
        int sum = 0;
        for (int b = 0; b < radix; ++b) {
            int t0 = h0[b], t1 = h1[b];
            h0[b] = sum;
            h1[b] = sum + t0;
            sum += t0 + t1;
        }
        in_two(par, [&](int part) {
            int* h = part ? h1 : h0;
            int lo, hi;
            range(part, lo, hi);
            for (int i = lo; i < hi; ++i) dst[h[(src[i].item >> shift) & digit]++] = src[i];
        });
        from = 1 - from;
    }
    return buf[from];
}

// sort_items for two digits of 16 bits once they are counted: see radix.hpp. The top
// digit's counts of the two halves of the positions are at hist_ + 2 * radix and one
// radix after.
crossing_search::cell* crossing_search::by_top_digit(cell* src, cell* dst, int count, int low, int half) {
    const int radix = 1 << 16;
    int* h0 = hist_.data() + 2 * radix;
    auto key = [](const cell& c) { return c.item; };
    auto two = [&](bool par, auto&& f) { in_two(par, f); };
    return top_digit_first(src, dst, count, low, half, h0, h0 + radix, key, two) ? dst : nullptr;
}

// Orders the runs of items whose key bits agree by the full key on the edge e and the
// line index. The low bits of an item are a base position.
void crossing_search::fix_ties(cell* items, int count, double e) {
    const std::uint64_t mask = (std::uint64_t(1) << shift_) - 1;
    auto key = [&](std::uint64_t it) { return order_bits(key_of(e, static_cast<int>(it & mask))); };
    auto index = [&](std::uint64_t it) { return line_[static_cast<int>(it & mask)]; };
    for (int s = 0; s < count;) {
        int t = s + 1;
        while (t < count && (items[t].item >> shift_) == (items[s].item >> shift_)) ++t;
        if (t - s > 1)
            std::sort(items + s, items + t, [&](const cell& x, const cell& y) {
                return before(key(x.item), index(x.item), key(y.item), index(y.item));
            });
        s = t;
    }
}

// The lines parallel to the query into par; for the others an item (the key bits of the
// double form of the key on the query line, the line index) into cells[0]; first is the
// least index of the others. The exact key is not needed here: every test is exact
// whatever the base order, and the double form puts the lines close enough to their
// exact order for the tests to find their groups.
status crossing_search::partition(int u, int v, int& first, double on_line) {
    const std::size_t n = set_.size();
    const line* l = set_.lines();
    const frame q{nu_, nv_, vertical_};
    const std::uint64_t mask = (std::uint64_t(1) << shift_) - 1;
    cell* items = cells_[0].data();
    int* par = par_.data();
    const std::size_t half = n / 2;
    int count[2] = {0, 0}, pcount[2] = {0, 0};
    bool small[2] = {false, false};
    // A small set keeps its double forms, by line index, for gather: there the work of
    // computing them again is what counts, not the memory.
    cell* keep_al = keep(n) ? spare_[0].data() : nullptr;
    cell* keep_be = spare_[1].data();
    in_two(split(n), [&](int part) {
        std::size_t from = part ? half : 0, to = part ? n : half;
        cell* it = items + from;
        int* p = par + from;
        int c = 0, pc = 0;
        bool bad = false;
        // Copies, for registers: the captured values could alias the doubles stored below.
        const frame fq = q;
        const double on = on_line;
        // A block at a time (extended_block): the determinants, then the terms and keys.
        double dets[extended_block];
        int at[extended_block];
        for (std::size_t s = from; s < to; s += extended_block) {
            const int len = static_cast<int>(std::min<std::size_t>(extended_block, to - s));
            const line* ls = l + s;
            int kept = 0;
            for (int k = 0; k < len; ++k) {
                // 64-bit products: exact for every 32-bit input, not only within the exact range.
                if (static_cast<std::int64_t>(u) * ls[k].b == static_cast<std::int64_t>(v) * ls[k].a) {
                    p[pc++] = static_cast<int>(s) + k;
                    continue;
                }
                // The determinant does not depend on delta: the first strip test would
                // refuse such a line on its plus edge.
                real det = edge_det(fq, ls[k].a, ls[k].b);
                if (det_too_small(det)) {
                    bad = true;
                    continue;
                }
                dets[kept] = to_double(det);
                at[kept++] = k;
            }
            for (int t = 0; t < kept; ++t) {
                const int k = at[t];
                const std::uint64_t j = s + static_cast<std::size_t>(k);
                double al, be;
                edge_affine(fq, dets[t], ls[k].a, ls[k].b, ls[k].c, al, be);
                it[c++].item = (order_bits(al + be * on) & ~mask) | j;
                if (keep_al) {
                    keep_al[j].term = al;
                    keep_be[j].term = be;
                }
            }
        }
        count[part] = c;
        pcount[part] = pc;
        small[part] = bad;
    });
    const int c0 = count[0];
    if (count[1] > 0) std::memmove(items + c0, items + half, sizeof(cell) * static_cast<std::size_t>(count[1]));
    if (pcount[1] > 0) std::memmove(par + pcount[0], par + half, sizeof(int) * static_cast<std::size_t>(pcount[1]));
    m_ = c0 + count[1];
    par_count_ = pcount[0] + pcount[1];
    if (m_ == 0 && !small[0] && !small[1]) return broken(cond_m);
    if (small[0] || small[1]) return broken(cond_plus);
    // Each part keeps index order, and the first part's indices come first.
    first = static_cast<int>(items[0].item & mask);
    return {};
}

// The candidate pairs that one pass (or one part of it) picks: the max_cand pairs of
// adjacent base positions whose crossings are estimated nearest the query line, nearest
// first and, at equal estimates, the pair at the lower position first. Along the query
// line the keys move linearly with the edge constant; two lines adjacent in base order
// meet where their keys do. The nearest crossing of all is between two such neighbours,
// so the nearest few of them are the candidates. The distances are estimates: they only
// choose which pairs to try.
struct crossing_search::picks {
    int count = 0;
    int at[max_cand];  // the pair (at, at + 1)
    double dist[max_cand];
    double last = std::numeric_limits<double>::infinity();  // dist[max_cand - 1] once full

    // The pair (k - 1, k) alone, anywhere in the order above.
    void take(const cell* al, const cell* be, int k, double on_line) {
        const double rate = std::fabs(be[k].term - be[k - 1].term);
        if (!(rate > 0)) return;
        const double key = al[k].term + be[k].term * on_line, prev_key = al[k - 1].term + be[k - 1].term * on_line;
        insert(std::fabs(key - prev_key) / rate, k);
    }
    // Takes the pair at (k - 1, k) with estimate d, in the order above.
    void insert(double d, int k) {
        auto before = [&](int t) { return dist[t] > d || (dist[t] == d && at[t] > k - 1); };
        if (count == max_cand && !before(max_cand - 1)) return;
        int t = count < max_cand ? count++ : max_cand - 1;
        for (; t > 0 && before(t - 1); --t) {
            at[t] = at[t - 1];
            dist[t] = dist[t - 1];
        }
        at[t] = k - 1;
        dist[t] = d;
        if (count == max_cand) last = dist[max_cand - 1];
    }
    // The pairs (k - 1, k) for k in [from, to), which come after every pair taken so far.
    // Once max_cand are known, a pair whose gap is above the last one's distance times its
    // rate by more than the roundings of the product (2^-50 covers them, while the product
    // is a normal double; 1e-300 keeps it there) cannot come before it: its quotient,
    // rounded, is at least that distance. Only the others divide.
    void offer(const cell* al, const cell* be, int from, int to, double on_line) {
        if (from >= to) return;
        const double over = 1 + 1.0 / (std::uint64_t(1) << 50);
        double prev_slope = be[from - 1].term, prev_key = al[from - 1].term + prev_slope * on_line;
        for (int k = from; k < to; ++k) {
            const double slope = be[k].term;
            const double key = al[k].term + slope * on_line;
            const double gap = std::fabs(key - prev_key), rate = std::fabs(slope - prev_slope);
            const double bar = last * rate * over;
            if (rate > 0 && !(gap > bar && bar > 1e-300)) {
                const double d = gap / rate;
                if (count < max_cand || d < last) insert(d, k);
            }
            prev_slope = slope;
            prev_key = key;
        }
    }
};

// Puts the lines into base order from the sorted items, with their double forms, puts
// the runs of lines whose keys agree in the bits sorted on into the order of their whole
// double forms (see refine), and picks the candidate pairs. The double forms are computed
// again rather than kept from the partition: on a large set, the memory to keep them costs
// more than the work. al takes the place of each item as it is read, be the other sort
// buffer.
void crossing_search::gather(cell* sorted, double on_line) {
    const int m = m_;
    const line* l = set_.lines();
    const frame q{nu_, nv_, vertical_};
    const std::uint64_t mask = (std::uint64_t(1) << shift_) - 1;
    int* ln = line_.data();
    cell* items = sorted;
    ordered_ok_ = false;
    cell* al = sorted;
    cell* be = sorted == cells_[0].data() ? cells_[1].data() : cells_[0].data();
    al_ = al;
    be_ = be;
    cand_count_ = 0;
    dense_ = dense_failed_ = busy_ = false;
    exact_reads_ = 0;
    wit1_ = wit2_ = -1;
    wit_delta_ = span();
    calm_ = span();
    calm_tried_ = false;
    calm_delta_ = -1;
    picks chosen;
    if (keep(set_.size())) {
        // The double forms that partition kept.
        for (int k = 0; k < m; ++k) {
            int j = static_cast<int>(items[k].item & mask);
            ln[k] = j;
            al[k].term = spare_[0][j].term;
            be[k].term = spare_[1][j].term;
        }
        refine(al, be, on_line);
        chosen.offer(al, be, 1, m, on_line);
    } else {
        // Each part reads its items in order: a run of equal key bits closes where they
        // change, and is put in order as soon as the lines up to there have their double
        // forms; the candidates are offered up to the run still open. Left for after the
        // parts: the long runs (their sorts take the spare buffers and both threads), a run
        // across the seam between the parts, and the pairs that touch either, or the seam.
        const int low = std::max(shift_, 64 - base_bits);
        const int half = m / 2;
        const bool seam_run = half > 0 && (items[half - 1].item >> low) == (items[half].item >> low);
        picks part_picks[2];
        int longs[2] = {0, 0};
        int seam_from = half, seam_to = half;  // the run across the seam, when there is one
        in_two(split(static_cast<std::size_t>(m)), [&](int part) {
            const int from = part ? half : 0, to = part ? m : half;
            picks& pk = part_picks[part];
            int* big = big_[part].data();
            int run = from;                   // the start of the open run
            bool head = part == 1 && seam_run;  // the open run is the seam's
            int next = from + 1;              // the next pair to offer: (next - 1, next)
            std::uint64_t top = from < to ? items[from].item >> low : 0;
            // A run [s, t) that has closed, once [s, t) have their double forms.
            auto close = [&](int rs, int rt) {
                if (head) {
                    head = false;
                    seam_to = rt;
                    next = rt + 1;
                    return;
                }
                if (rt - rs > group_max) {
                    pk.offer(al, be, next, rs, on_line);
                    big[longs[part]++] = rs;
                    big[longs[part]++] = rt;
                    next = rt + 1;
                    return;
                }
                if (rt - rs > 1) sort_run(al, be, rs, rt, on_line);
            };
            // The lines are read in random order: fetch far enough ahead to cover a
            // trip to memory. A block at a time, the determinants in the extended type
            // first, as in partition; the block's lines are then in the cache.
            const int ahead = 64;
            const frame fq = q;
            double dets[extended_block];
            int ends[extended_block];  // where runs closed in the block
            for (int s = from; s < to; s += extended_block) {
                const int len = std::min(extended_block, to - s);
                int closed = 0;
                for (int k = s; k < s + len; ++k) {
                    if (k + ahead < to) __builtin_prefetch(&l[items[k + ahead].item & mask]);
                    const std::uint64_t item = items[k].item;
                    if ((item >> low) != top) {
                        top = item >> low;
                        ends[closed++] = k;
                    }
                    int j = static_cast<int>(item & mask);
                    ln[k] = j;
                    dets[k - s] = to_double(edge_det(fq, l[j].a, l[j].b));
                }
                for (int k = s; k < s + len; ++k) {
                    const line& x = l[ln[k]];
                    double a, b;
                    edge_affine(fq, dets[k - s], x.a, x.b, x.c, a, b);
                    al[k].term = a;
                    be[k].term = b;
                }
                for (int c = 0; c < closed; ++c) {
                    close(run, ends[c]);
                    run = ends[c];
                }
                if (next < run) {
                    pk.offer(al, be, next, run, on_line);
                    next = run;
                }
            }
            if (part == 0 && seam_run) {
                seam_from = run;
            } else if (run < to) {
                close(run, to);
                if (next < to) pk.offer(al, be, next, to, on_line);
            }
        });
        // The runs left, and then their pairs.
        if (seam_run && seam_to - seam_from > 1) sort_run(al, be, seam_from, seam_to, on_line);
        for (int part = 0; part < 2; ++part)
            for (int i = 0; i < longs[part]; i += 2) sort_run(al, be, big_[part][i], big_[part][i + 1], on_line);
        for (int part = 0; part < 2; ++part)
            for (int i = 0; i < part_picks[part].count; ++i) chosen.insert(part_picks[part].dist[i], part_picks[part].at[i] + 1);
        // Each pair (k - 1, k) not offered in a part, once: those of k in [s, t] for each
        // run [s, t) left, and the seam's (half - 1, half).
        int done = 0;  // the pairs of k below it are taken
        auto take = [&](int from, int to) {
            from = std::max(from, std::max(done, 1));
            to = std::min(to, m);
            for (int k = from; k < to; ++k) chosen.take(al, be, k, on_line);
            done = std::max(done, to);
        };
        for (int i = 0; i < longs[0]; i += 2) take(big_[0][i], big_[0][i + 1] + 1);
        if (seam_run)
            take(seam_from, seam_to + 1);
        else
            take(half, half + 1);
        for (int i = 0; i < longs[1]; i += 2) take(big_[1][i], big_[1][i + 1] + 1);
    }
    cand_count_ = chosen.count;
    for (int i = 0; i < chosen.count; ++i) {
        cand_[i] = chosen.at[i];
        cand_dist_[i] = chosen.dist[i];
    }
}

// A run of lines that the base order's sort left in index order, as their keys agree in
// the bits it sorted on, goes into the order of the whole double form of the key (then
// index), as a sort on all its bits would have put it. Such runs are rare and short on
// most inputs, but where many keys are large and close (lines meeting far from the query
// line, or in a few directions) they are long, and the strip tests would otherwise find
// them as large groups at every step.
//
// sort_run sorts the run [s, t). Items: the bits below those sorted on, then the offset
// in the run, which is in index order. A short run is sorted on the stack, so that two
// threads can sort runs at once, and as the spare buffers are backed by memory only where
// they are touched, and most inputs never need them; a long one in the spare buffers.
void crossing_search::sort_run(cell* al, cell* be, int s, int t, double on_line) {
    int* ln = line_.data();
    const int low = std::max(shift_, 64 - base_bits);
    const int count = t - s;
    if (count <= few_run) {
        // Most runs hold two or three lines: sorted by insertion on the whole key bits
        // (the top ones agree), which keeps equal ones in index order as the sort does.
        struct entry {
            std::uint64_t bits;
            double a, b;
            int line;
        } e[few_run];
        for (int i = 0; i < count; ++i) {
            const double a = al[s + i].term, b = be[s + i].term;
            entry x{order_bits(a + b * on_line), a, b, ln[s + i]};
            int j = i;
            for (; j > 0 && e[j - 1].bits > x.bits; --j) e[j] = e[j - 1];
            e[j] = x;
        }
        for (int i = 0; i < count; ++i) {
            al[s + i].term = e[i].a;
            be[s + i].term = e[i].b;
            ln[s + i] = e[i].line;
        }
        return;
    }
    cell local[2][group_max];
    const bool small = count <= group_max;
    cell* items = small ? local[0] : spare_[0].data();
    cell* other = small ? local[1] : spare_[1].data();
    for (int i = 0; i < count; ++i)
        items[i].item = ((order_bits(al[s + i].term + be[s + i].term * on_line) & ((std::uint64_t(1) << low) - 1)) << shift_) |
                        static_cast<std::uint64_t>(i);
    cell* perm = sort_items(items, other, count, shift_);
    cell* tmp = perm == items ? other : items;
    const std::uint64_t mask = (std::uint64_t(1) << shift_) - 1;
    auto apply = [&](auto get, auto put) {
        for (int i = 0; i < count; ++i) get(tmp[i], s + static_cast<int>(perm[i].item & mask));
        for (int i = 0; i < count; ++i) put(tmp[i], s + i);
    };
    apply([&](cell& c, int k) { c.term = al[k].term; }, [&](const cell& c, int k) { al[k].term = c.term; });
    apply([&](cell& c, int k) { c.term = be[k].term; }, [&](const cell& c, int k) { be[k].term = c.term; });
    apply([&](cell& c, int k) { c.item = static_cast<std::uint64_t>(ln[k]); },
          [&](const cell& c, int k) { ln[k] = static_cast<int>(c.item); });
}

// Every such run of a small set, from the double forms in base order.
void crossing_search::refine(cell* al, cell* be, double on_line) {
    const int m = m_;
    const int low = std::max(shift_, 64 - base_bits);
    auto top = [&](int k) { return order_bits(al[k].term + be[k].term * on_line) >> low; };
    for (int s = 0; s < m;) {
        int t = s + 1;
        const std::uint64_t run = top(s);
        while (t < m && top(t) == run) ++t;
        if (t - s > 1) sort_run(al, be, s, t, on_line);
        s = t;
    }
}

// The exact test on a group of at most group_max base positions [from, to), which the
// lines before and after it are proven not to enter on either edge. Touches no state, so
// that two threads can test groups at once.
crossing_search::finding crossing_search::small_test(int from, int to, double plus, double minus,
                                                      bool need_pair) const {
    const int size = to - from;
    finding f;
    // Groups of a few lines are sorted at once; larger ones are usually in base order on
    // both edges, which one pass in order shows.
    int swap = -1;
    const int known = size > sorted_below ? in_base_order(from, to, plus, minus, swap) : -1;
    if (known == 0) return f;
    if (known == 1 && !need_pair) {
        f.differ = true;
        f.first = swap;
        f.second = swap + 1;
        return f;
    }
    std::uint64_t kp[group_max], km[group_max];
    int at[group_max], ln[group_max];
    // The group's lines lie anywhere in the set: ask for all of them before the first is
    // needed, so that their trips to memory overlap.
    for (int i = 0; i < size; ++i) {
        kp[i] = order_bits(key_of(plus, from + i));
        km[i] = order_bits(key_of(minus, from + i));
        ln[i] = line_[from + i];
        // The plus order by insertion: the group is usually in order already.
        int t = i;
        for (; t > 0 && before(kp[i], ln[i], kp[at[t - 1]], ln[at[t - 1]]); --t) at[t] = at[t - 1];
        at[t] = i;
    }
    if (!need_pair) {
        for (int t = 0; t + 1 < size; ++t) {
            int x = at[t], y = at[t + 1];
            if (!before(km[x], ln[x], km[y], ln[y])) {
                f.differ = true;
                f.first = from + x;
                f.second = from + y;
                return f;
            }
        }
        return f;
    }
    // As in full_test: the last position whose line is not the least of its suffix.
    int least = at[size - 1], first = -1, second = -1;
    for (int t = size - 2; t >= 0; --t) {
        int x = at[t];
        if (before(km[x], ln[x], km[least], ln[least])) {
            least = x;
        } else {
            first = x;
            second = least;
        }
    }
    if (first >= 0) {
        f.differ = true;
        f.first = from + first;
        f.second = from + second;
    }
    return f;
}

// Takes what a test found: a proving pair, or for need_pair the first differing pair.
void crossing_search::take(const finding& f, bool need_pair) {
    if (!need_pair) {
        witness(f.first, f.second);
    } else {
        line1_ = line_[f.first];
        line2_ = line_[f.second];
    }
}

// The exact test on the group of base positions [from, to), which the lines before and
// after it are proven not to enter on either edge. 1: the orders differ in it (a proving
// pair, or for need_pair the first differing pair, is set); 0: they agree.
int crossing_search::segment(int from, int to, double plus, double minus, bool need_pair) {
    if (to - from > group_max) return full_test(from, to, plus, minus, need_pair) ? 1 : 0;
    exact_reads_ += static_cast<std::size_t>(to - from);
    finding f = small_test(from, to, plus, minus, need_pair);
    if (f.differ) take(f, need_pair);
    return f.differ ? 1 : 0;
}

// The strip test from the double forms. Each key lies in an interval around its double
// form; walking the base order, a boundary between two positions is proven on an edge
// when every interval before it lies below every interval after it, and the exact
// sorted orders then split there too. Between boundaries proven on both edges lie
// groups, alone in sorting, so the orders differ exactly when they differ within a
// group, and the first group that differs holds the first differing position. 1: differ,
// 0: equal, -1: not settled here (an interval reaching back across a boundary already
// taken).
//
// walk goes through the base order once and calls test(start, end) for every group of two
// or more lines as it closes, in order, until test returns true (the orders differ in
// it); with stop, walk then returns 1 at once, else it goes on only to check the rest for
// intervals reaching back. It reads no state that a test changes.
template <class T>
int crossing_search::walk(double plus, double minus, bool stop, T&& test) const {
    walk_state st = walk_state::at(0);
    int at = 0;
    return walk_range(plus, minus, 0, m_, st, stop, true, test, at);
}

// walk over the base positions [from, to) from the state st, which it leaves where the
// walk stands at to; the group still open there is tested only with close_last. At -1,
// at is the position that reaches back.
template <class T>
int crossing_search::walk_range(double plus, double minus, int from, int to, walk_state& st, bool stop,
                                bool close_last, T&& test, int& at) const {
    const cell* al = al_;
    const cell* be = be_;
    const double ap = std::fabs(plus), am = std::fabs(minus);
    // Locals, for registers: the state's doubles could alias the terms read.
    double floor_p = st.floor_p, floor_m = st.floor_m;  // the top of everything before the last boundary
    double top_p = st.top_p, top_m = st.top_m;          // the top of everything so far
    int start = st.start;
    bool found = false;
    int r = 0;
    int k = from;
    for (; k < to; ++k) {
        double a = al[k].term, b = be[k].term;
        double kp = a + b * plus, km = a + b * minus;
        double rp = radius(a, b, ap), rm = radius(a, b, am);
        double lo_p = kp - rp, lo_m = km - rm;
        if (!(lo_p > floor_p && lo_m > floor_m)) {
            r = -1;
            break;
        }
        if (lo_p > top_p && lo_m > top_m) {
            // A boundary before k: close the group [start, k).
            if (k - start > 1 && !found) {
                found = test(start, k);
                if (found && stop) {
                    r = 1;
                    break;
                }
            }
            start = k;
            floor_p = top_p;
            floor_m = top_m;
        }
        top_p = std::max(top_p, kp + rp);
        top_m = std::max(top_m, km + rm);
    }
    st = {floor_p, floor_m, top_p, top_m, start};
    at = k;
    if (r != 0) return r;
    if (close_last && !found && to - start > 1) found = test(start, to);
    return found ? 1 : 0;
}

// Both threads walk the whole base order, so two pay off only where the groups are
// many: where the last such test took a thirty-second of the lines into them.
int crossing_search::filtered(double plus, double minus, bool need_pair) {
    const std::size_t before = exact_reads_;
    const int r = filtered_on(plus, minus, need_pair, split(static_cast<std::size_t>(m_)) && busy_);
    busy_ = exact_reads_ - before >= static_cast<std::size_t>(m_ / 32);
    return r;
}

int crossing_search::filtered_on(double plus, double minus, bool need_pair, bool two) {
    // For the first differing pair, a group that differs is the answer only once no later
    // line is found to reach back into it: then the rest is only checked, not tested.
    // A strip test that stops at the first group that differs leaves that walk early; the
    // first differing pair needs the whole walk, and gets it from both threads.
    if (!two && need_pair && split(static_cast<std::size_t>(m_))) return split_walk(plus, minus);
    if (!two)
        return walk(plus, minus, !need_pair,
                    [&](int from, int to) { return segment(from, to, plus, minus, need_pair) != 0; });
    // On two threads, both walk the whole base order, which costs little next to the
    // exact tests, and each tests every other group: the small ones at once, the large
    // ones (which use both threads themselves) listed for after. For need_pair the answer
    // is the first group in base order that differs, whichever thread found it.
    int state[2];
    group_tests tests[2] = {{*this, big_[0].data(), plus, minus, need_pair}, {*this, big_[1].data(), plus, minus, need_pair}};
    in_two(true, [&](int part) {
        int group = 0;
        state[part] = walk(plus, minus, !need_pair, [&](int from, int to) { return group++ % 2 == part && tests[part](from, to); });
    });
    exact_reads_ += tests[0].reads + tests[1].reads;
    for (int part = 0; part < 2; ++part) {
        if (!need_pair && state[part] == 1) {
            take(tests[part].small, false);
            return 1;
        }
    }
    if (state[0] < 0 || state[1] < 0) return -1;
    // The first small group that differs, by base position.
    int found = -1;
    for (int part = 0; part < 2; ++part)
        if (state[part] == 1 && (found < 0 || tests[part].small.first < tests[found].small.first)) found = part;
    const int limit = found < 0 ? m_ : tests[found].small.first;
    // The large groups before it, in base order: the two lists alternate.
    int at[2] = {0, 0};
    while (true) {
        int part = -1;
        for (int p = 0; p < 2; ++p)
            if (at[p] < tests[p].count && (part < 0 || big_[p][at[p]] < big_[part][at[part]])) part = p;
        if (part < 0 || big_[part][at[part]] >= limit) break;
        int from = big_[part][at[part]], to = big_[part][at[part] + 1];
        at[part] += 2;
        if (full_test(from, to, plus, minus, need_pair)) return 1;
    }
    if (found < 0) return 0;
    take(tests[found].small, need_pair);
    return 1;
}

// walk's test for the first differing pair, on two threads, each walking half of the base
// order: the first half from the start, as walk would, and the second from its own first
// position, as if the order began there, the small groups tested at once and the large
// ones listed for after, as in filtered_on. The second half's walk is walk's own from the
// first position where the two take the same boundary with the same tops (then every
// later step is the same): from the middle, walk goes on from where the first half
// stopped and, beside it, as the second half started, until they meet. Up to there its
// groups are tested here; from there on the second half's results stand, unless its walk
// ended before (an interval reaching back), and then walk goes on alone. Each group of
// the second half's lies within one of walk's, and when a group differs, so does every
// group that holds it (its lines' orders on the two edges are those of the larger
// group's, restricted): so a group that the second half found to differ before they met
// has been found here already, in the group that holds it.
int crossing_search::split_walk(double plus, double minus) {
    const int m = m_, h = m / 2;
    int state[2], at[2] = {0, 0};
    walk_state end[2];
    group_tests tests[2] = {{*this, big_[0].data(), plus, minus, true}, {*this, big_[1].data(), plus, minus, true}};
    in_two(true, [&](int part) {
        end[part] = walk_state::at(part ? h : 0);
        state[part] = walk_range(plus, minus, part ? h : 0, part ? m : h, end[part], false, part == 1, tests[part], at[part]);
    });
    exact_reads_ += tests[0].reads + tests[1].reads;
    // The first half, as walk would have done it: its large groups come before its small
    // one that differs.
    if (state[0] < 0) return -1;
    bool answered = false;  // the first group that differs is known (and taken)
    for (int i = 0; i < tests[0].count && !answered; i += 2) answered = full_test(big_[0][i], big_[0][i + 1], plus, minus, true);
    if (!answered && state[0] == 1) {
        take(tests[0].small, true);
        answered = true;
    }
    auto test = [&](int from, int to) {
        if (!answered) answered = segment(from, to, plus, minus, true) != 0;
        return answered;
    };
    // The stretch from the middle to where the two walks meet.
    walk_state real = end[0];
    double fresh_p = -std::numeric_limits<double>::infinity(), fresh_m = fresh_p;  // the second half's tops
    int met = m;
    for (int k = h; k < m; ++k) {
        double lo_p, hi_p, lo_m, hi_m;
        bounds(plus, k, lo_p, hi_p);
        bounds(minus, k, lo_m, hi_m);
        if (!(lo_p > real.floor_p && lo_m > real.floor_m)) return -1;
        const bool meet = lo_p > fresh_p && lo_m > fresh_m && real.top_p == fresh_p && real.top_m == fresh_m;
        if (lo_p > real.top_p && lo_m > real.top_m) {
            if (k - real.start > 1) test(real.start, k);
            real.start = k;
            real.floor_p = real.top_p;
            real.floor_m = real.top_m;
        }
        real.top_p = std::max(real.top_p, hi_p);
        real.top_m = std::max(real.top_m, hi_m);
        fresh_p = std::max(fresh_p, hi_p);
        fresh_m = std::max(fresh_m, hi_m);
        if (meet) {
            met = k;
            break;
        }
    }
    if (met == m) {
        if (m - real.start > 1) test(real.start, m);
        return answered ? 1 : 0;
    }
    // The second half's steps after met are walk's; where its walk ended at met or
    // before, walk goes on from there alone.
    if (state[1] < 0 && at[1] <= met) {
        int where = 0;
        return walk_range(plus, minus, met + 1, m, real, false, true, test, where) < 0 ? -1 : answered ? 1 : 0;
    }
    if (state[1] < 0) return -1;
    if (answered) return 1;
    // Its groups from met on: the large ones before its small one that differs.
    for (int i = 0; i < tests[1].count; i += 2)
        if (big_[1][i] >= met && full_test(big_[1][i], big_[1][i + 1], plus, minus, true)) return 1;
    if (state[1] == 1) {
        take(tests[1].small, true);
        return 1;
    }
    return 0;
}

// The strip test for when filtered finds an interval reaching back across a boundary it
// had taken. A boundary before k holds exactly when the top of every interval before k
// lies below the lowest interval from k on, on both edges: a first pass finds those
// lowest ends, a second the tops, and then every boundary is final as it is found, so
// each group is tested as it closes and the first that differs holds the first
// differing position. The first pass keeps the lowest ends only from the start of each
// block of positions on; the second works them out again within a block, from memory
// that it reads next anyway, rather than touching 16 bytes a line more.
int crossing_search::grouped(double plus, double minus, bool need_pair) {
    const int m = m_;
    const double inf = std::numeric_limits<double>::infinity();
    const int blocks = (m + block - 1) / block;
    double* from_p = lows_.data();  // the lowest ends from block i on, and past the last
    double* from_m = from_p + blocks + 1;
    // The lowest ends of each block, in a forward pass; the order of a minimum does not
    // matter, so four run side by side rather than each step waiting for the one before.
    for (int i = 0; i < blocks; ++i) {
        const int first = i * block, last = std::min(m, first + block);
        double lp[4] = {inf, inf, inf, inf}, lm[4] = {inf, inf, inf, inf}, hp, hm;
        for (int k = first; k < last; ++k) {
            double lo_p, lo_m;
            bounds(plus, k, lo_p, hp);
            bounds(minus, k, lo_m, hm);
            lp[k % 4] = std::min(lp[k % 4], lo_p);
            lm[k % 4] = std::min(lm[k % 4], lo_m);
        }
        from_p[i] = std::min(std::min(lp[0], lp[1]), std::min(lp[2], lp[3]));
        from_m[i] = std::min(std::min(lm[0], lm[1]), std::min(lm[2], lm[3]));
    }
    // Then from each block on.
    from_p[blocks] = from_m[blocks] = inf;
    for (int i = blocks - 1; i >= 0; --i) {
        from_p[i] = std::min(from_p[i], from_p[i + 1]);
        from_m[i] = std::min(from_m[i], from_m[i + 1]);
    }
    double low_p[block], low_m[block], high_p[block], high_m[block];
    double top_p = -inf, top_m = -inf;
    int start = 0;
    for (int i = 0; i < blocks; ++i) {
        const int first = i * block, last = std::min(m, first + block);
        // Within the block, the lowest ends from each position on, and the tops.
        double lp = from_p[i + 1], lm = from_m[i + 1];
        for (int k = last - 1; k >= first; --k) {
            double lo_p, lo_m;
            bounds(plus, k, lo_p, high_p[k - first]);
            bounds(minus, k, lo_m, high_m[k - first]);
            low_p[k - first] = lp = std::min(lp, lo_p);
            low_m[k - first] = lm = std::min(lm, lo_m);
        }
        for (int k = first; k < last; ++k) {
            if (k > 0 && top_p < low_p[k - first] && top_m < low_m[k - first]) {
                if (k - start > 1) {
                    int r = segment(start, k, plus, minus, need_pair);
                    if (r != 0) return r;
                }
                start = k;
            }
            top_p = std::max(top_p, high_p[k - first]);
            top_m = std::max(top_m, high_m[k - first]);
        }
    }
    return m - start > 1 ? segment(start, m, plus, minus, need_pair) : 0;
}

// The base position of the first line of [from, to) in the exact order on the edge e:
// only lines whose interval reaches below the lowest top of all can be it.
int crossing_search::least(double e, int from, int to) const {
    double top = std::numeric_limits<double>::infinity();
    for (int k = from; k < to; ++k) {
        double lo, hi;
        bounds(e, k, lo, hi);
        top = std::min(top, hi);
    }
    int best = -1;
    std::uint64_t key = 0;
    for (int k = from; k < to; ++k) {
        double lo, hi;
        bounds(e, k, lo, hi);
        if (lo > top) continue;
        std::uint64_t b = order_bits(key_of(e, k));
        if (best < 0 || before(b, line_[k], key, line_[best])) {
            best = k;
            key = b;
        }
    }
    return best;
}

// Whether the base order is both edge orders of the base positions [from, to): 0 when
// every line is below the next on both edges (the sorted orders are then both the base
// order, and agree); 1 when a pair of neighbours is in order on one edge and not on the
// other (that pair swaps, so the orders differ; at is its first position); -1 when
// neither, some neighbours being out of order on both edges. Near a point where many
// lines meet, their keys agree to most of their bits and their groups are large, yet the
// base order is nearly always both orders: this settles such a group in one pass in
// order, with no sort, and nearly always without the division of the exact keys.
int crossing_search::in_base_order(int from, int to, double plus, double minus, int& at, int calm) const {
    const int count = to - from;
    const bool par = split(static_cast<std::size_t>(count));
    const int mid = from + count / 2;
    const line* l = set_.lines();
    if (!ordered_ok_ && count <= group_max)
        for (int k = from; k < to; ++k) __builtin_prefetch(&l[line_[k]]);
    int result[2] = {0, 0}, where[2] = {-1, -1};
    in_two(par, [&](int part) {
        // Each part compares its positions with the one before; the second part starts
        // one position early for the pair across the middle.
        const int lo = part ? mid - 1 : from, hi = part || !par ? to : mid;
        where[part] = in_order_from(lo, hi, plus, minus, calm, result[part]);
    });
    for (int part = 0; part < 2; ++part) {
        if (result[part] == 1) {
            at = where[part];
            return 1;
        }
    }
    return result[0] < 0 || result[1] < 0 ? -1 : 0;
}

// in_base_order on the positions [lo, hi), reading the copy of the lines in base order
// where there is one; returns the first position of a swapping pair, and the result in r.
int crossing_search::in_order_from(int lo, int hi, double plus, double minus, int calm, int& r) const {
    // A block of quotients at a time, then their comparisons; with calm (-1: the minus
    // edge, 1: the plus edge is known to be in base order) only those of the other edge.
    const int chunk = 256;
    double qp[chunk + 1], qm[chunk + 1];
    const bool on_plus = calm != 1, on_minus = calm != -1;
    r = 0;
    for (int first = lo; first < hi; first += chunk) {
        const int last = std::min(hi, first + chunk), size = last - first;
        quotients(plus, minus, first, size, on_plus ? qp + 1 : nullptr, on_minus ? qm + 1 : nullptr);
        // qp[0] and qm[0] are the quotients of the position before the block.
        for (int i = first == lo ? 1 : 0; i < size; ++i) {
            const int k = first + i;
            // -1: the line before is below this one on the edge.
            int op = on_plus ? quotient_order(qp[i], qp[i + 1]) : -1;
            int om = on_minus ? quotient_order(qm[i], qm[i + 1]) : -1;
            if (op == 0 || om == 0) {
                const int j0 = line_[k - 1], j1 = line_[k];
                auto order = [&](double e) {
                    return before(order_bits(key_of(e, k - 1)), j0, order_bits(key_of(e, k)), j1) ? -1 : 1;
                };
                if (op == 0) op = order(plus);
                if (om == 0) om = order(minus);
            }
            if (op != om) {
                r = 1;
                return k - 1;
            }
            if (op > 0) r = -1;
        }
        // Only the edges computed: the other array holds nothing.
        if (on_plus) qp[0] = qp[size];
        if (on_minus) qm[0] = qm[size];
    }
    return -1;
}

// The quotients of the base positions [p, p + size) on the plus edge into qp and on the
// minus edge into qm, each unless it is null, from wherever the lines are read.
void crossing_search::quotients(double plus, double minus, int p, int size, double* qp, double* qm) const {
    const frame q{nu_, nv_, vertical_};
    const source from = !ordered_ok_ ? source::set : packed_ ? source::packed : source::bytes;
    const std::size_t at_p = static_cast<std::size_t>(p);
    const void* copy = from == source::packed  ? static_cast<const void*>(&spare_[0][at_p])
                       : from == source::bytes ? static_cast<const void*>(ordered_ + sizeof(line) * at_p)
                                               : nullptr;
    const line* src = set_.lines();
    const int* at = line_.data() + p;
    auto pick = [&](bool both) {
        return q.vertical ? quotient_loop<true>(from, both) : quotient_loop<false>(from, both);
    };
    if (qp && qm)
        pick(true)(q, plus, minus, src, at, copy, size, qp, qm);
    else if (qp)
        pick(false)(q, plus, plus, src, at, copy, size, qp, nullptr);
    else if (qm)
        pick(false)(q, minus, minus, src, at, copy, size, qm, nullptr);
}

// The quotient (edge_quotient) of base position k on the edge e.
double crossing_search::quotient_at(double e, int k) const {
    const frame q{nu_, nv_, vertical_};
    const line l = line_of(k);
    return edge_quotient(to_double(edge_num(q, e, l.a, l.b, l.c)), to_double(edge_det(q, l.a, l.b)));
}

// Is base position x before y in the sorted order on the edge e? qx and qy are their
// quotients there, which settle it unless they are close.
bool crossing_search::below(double e, double qx, int x, double qy, int y) const {
    int o = quotient_order(qx, qy);
    if (o != 0) return o < 0;
    return before(order_bits(key_of(e, x)), line_[x], order_bits(key_of(e, y)), line_[y]);
}

// The pass of first_pair_in_base_order over the base positions [lo, hi) on the edge e,
// from the last, a block of quotients at a time: least ends as the position of the least
// line there (q_least its quotient), first as the least position whose line is not below
// every later one (-1 when there is none), second as the least of those later lines.
void crossing_search::last_to_first(double e, int lo, int hi, int& least, double& q_least, int& first,
                                    int& second) const {
    const int chunk = 256;
    double qe[chunk];
    least = hi - 1;
    q_least = quotient_at(e, least);
    first = second = -1;
    for (int last = hi - 1; last > lo; last -= chunk) {
        const int p = std::max(lo, last - chunk);
        quotients(e, e, p, last - p, qe, nullptr);
        for (int k = last - 1; k >= p; --k) {
            const double qk = qe[k - p];
            if (below(e, qk, k, q_least, least)) {
                least = k;
                q_least = qk;
            } else {
                first = k;
                second = least;
            }
        }
    }
}

// The first differing pair of the group [from, to) when the base order is one of its two
// edge orders: as in full_test, walking back and keeping the least line of the suffix on
// the other edge, the last position whose own line is not that least is the first
// position where the orders differ; the base order stands for the sorted order of the
// edge it sorts, so there is no sort. 1: the orders differ (line1 and line2 are set); 0:
// they agree; -1: the base order is neither edge order.
int crossing_search::first_pair_in_base_order(int from, int to, double plus, double minus, int calm) {
    // With calm, that edge is known to be in base order; else both are tried.
    bool plus_sorted = calm == 1, minus_sorted = calm == -1;
    if (calm == 0) {
        plus_sorted = minus_sorted = true;
        double prev_p = quotient_at(plus, from), prev_m = quotient_at(minus, from);
        for (int k = from + 1; k < to && (plus_sorted || minus_sorted); ++k) {
            double qp = quotient_at(plus, k), qm = quotient_at(minus, k);
            if (plus_sorted && !below(plus, prev_p, k - 1, qp, k)) plus_sorted = false;
            if (minus_sorted && !below(minus, prev_m, k - 1, qm, k)) minus_sorted = false;
            prev_p = qp;
            prev_m = qm;
        }
        if (plus_sorted && minus_sorted) return 0;
        if (!plus_sorted && !minus_sorted) return -1;
    }
    // The other edge: the one whose order is not known to be the base order. The first
    // pair is the least position whose line is not below every later one there, with the
    // least of those later lines.
    const double e = plus_sorted ? minus : plus;
    int first = -1, second = -1;
    const int count = to - from;
    if (!split(static_cast<std::size_t>(count))) {
        int least;
        double q_least;
        last_to_first(e, from, to, least, q_least, first, second);
    } else {
        // Each half on its own thread; then the first half's answer is corrected for the
        // lines of the second. Before the first half's own first position (all of the
        // half when it has none), every line is below all later ones in the half, so
        // their keys ascend there, and the least of them that is not below the second
        // half's least line is found by bisection.
        const int mid = from + count / 2;
        int least[2], firsts[2], seconds[2];
        double q_least[2];
        in_two(true, [&](int part) {
            last_to_first(e, part ? mid : from, part ? to : mid, least[part], q_least[part], firsts[part], seconds[part]);
        });
        const int end = firsts[0] >= 0 ? firsts[0] : mid, low = least[1];
        const double q_low = q_least[1];
        int lo = from, hi = end;
        while (lo < hi) {
            const int k = lo + (hi - lo) / 2;
            if (below(e, quotient_at(e, k), k, q_low, low))
                lo = k + 1;
            else
                hi = k;
        }
        auto lesser = [&](int x, int y) { return below(e, quotient_at(e, x), x, quotient_at(e, y), y) ? x : y; };
        if (lo < end) {
            // The least line after it in the first half: the next one while that ascends,
            // else the least after the half's own first position (none at the half's end).
            first = lo;
            const int next = lo + 1 < end ? lo + 1 : firsts[0] >= 0 ? seconds[0] : -1;
            second = next < 0 ? low : lesser(next, low);
        } else if (firsts[0] >= 0) {
            first = firsts[0];
            second = lesser(seconds[0], low);
        } else {
            first = firsts[1];
            second = seconds[1];
        }
    }
    if (first < 0) return 0;
    // At that position the base order holds first, the other edge's order second.
    line1_ = line_[plus_sorted ? first : second];
    line2_ = line_[plus_sorted ? second : first];
    return 1;
}

// Copies the lines of npar into base order, for the exact tests to read in order.
void crossing_search::order_lines() {
    const int m = m_;
    if (m < ordered_from || spare_[0].size() < spare_cells(static_cast<std::size_t>(m))) return;
    const line* l = set_.lines();
    const int* ln = line_.data();
    cell* c = spare_[0].data();
    unsigned char* o = reinterpret_cast<unsigned char*>(c);
    ordered_ = o;
    const int half = m / 2;
    // Packed while every line packs; a part that meets one that does not stops.
    bool packed[2] = {true, true};
    const bool par = split(static_cast<std::size_t>(m));
    in_two(par, [&](int part) {
        const int from = part ? half : 0, to = part ? m : half;
        const int ahead = 64;
        for (int k = from; k < to; ++k) {
            if (k + ahead < to) __builtin_prefetch(&l[ln[k + ahead]]);
            const line& lk = l[ln[k]];
            if (!packs(lk)) {
                packed[part] = false;
                return;
            }
            c[k].item = pack(lk);
        }
    });
    packed_ = packed[0] && packed[1];
    if (!packed_) {
        in_two(par, [&](int part) {
            const int from = part ? half : 0, to = part ? m : half;
            const int ahead = 64;
            for (int k = from; k < to; ++k) {
                if (k + ahead < to) __builtin_prefetch(&l[ln[k + ahead]]);
                std::memcpy(o + sizeof(line) * static_cast<std::size_t>(k), &l[ln[k]], sizeof(line));
            }
        });
    }
    ordered_ok_ = true;
}

// The full test on the base positions [from, to), a group that no other line enters on
// either edge (or all lines): the orders are equal exactly when the plus order also
// sorts the minus keys. For need_pair it also sets line1 and line2, the pair at the
// first position where the sorted orders differ.
bool crossing_search::full_test(int from, int to, double plus, double minus, bool need_pair) {
    const int count = to - from;
    const std::uint64_t mask = (std::uint64_t(1) << shift_) - 1;
    const int* ln = line_.data();
    const line* l = set_.lines();
    const frame q{nu_, nv_, vertical_};
    const int ahead = 64;
    exact_reads_ += static_cast<std::size_t>(count);
    // Most large groups are in base order on both edges; a pair found swapping settles
    // the test too, unless the first differing pair is asked for.
    int at = -1;
    const int known = in_base_order(from, to, plus, minus, at);
    if (known == 0) return false;
    if (known == 1 && !need_pair) {
        witness(at, at + 1);
        return true;
    }
    if (need_pair) {
        const int found = first_pair_in_base_order(from, to, plus, minus);
        if (found >= 0) return found == 1;
    }
    // When the two orders start with different lines, that pair swaps and is the first
    // differing one; no sort is needed.
    const bool par = split(static_cast<std::size_t>(count));
    int firsts[2];
    in_two(par, [&](int part) { firsts[part] = least(part ? minus : plus, from, to); });
    const int p0 = firsts[0], q0 = firsts[1];
    if (p0 != q0) {
        witness(p0, q0);
        line1_ = ln[p0];
        line2_ = ln[q0];
        return true;
    }
    // Items: plus-key bits and base position; then the minus keys by position - from.
    // Each thread takes half of the positions. The sort takes the spare buffers, and
    // with them the copy of the lines in base order.
    ordered_ok_ = false;
    const int mid = from + count / 2;
    cell* a = spare_[0].data();
    in_two(par, [&](int part) {
        const int lo = part ? mid : from, hi = part ? to : mid;
        for (int k = lo; k < hi; ++k) {
            if (!ordered_ok_ && k + ahead < hi) __builtin_prefetch(&l[ln[k + ahead]]);
            const line lk = line_of(k);
            a[k - from].item = (order_bits(edge_key(q, plus, lk.a, lk.b, lk.c)) & ~mask) | static_cast<std::uint64_t>(k);
        }
    });
    cell* perm = sort_items(a, spare_[1].data(), count, shift_);
    fix_ties(perm, count, plus);
    cell* minus_keys = perm == a ? spare_[1].data() : a;
    in_two(par, [&](int part) {
        const int lo = part ? mid : from, hi = part ? to : mid;
        for (int k = lo; k < hi; ++k) {
            if (!ordered_ok_ && k + ahead < hi) __builtin_prefetch(&l[ln[k + ahead]]);
            const line lk = line_of(k);
            minus_keys[k - from].item = order_bits(edge_key(q, minus, lk.a, lk.b, lk.c));
        }
    });
    auto km = [&](int k) { return minus_keys[k - from].item; };
    if (!need_pair) {
        for (int t = 0; t + 1 < count; ++t) {
            int x = static_cast<int>(perm[t].item & mask), y = static_cast<int>(perm[t + 1].item & mask);
            if (!before(km(x), ln[x], km(y), ln[y])) {
                witness(x, y);
                return true;
            }
        }
        return false;
    }
    // While the two orders agree on their first t lines, the minus order's next line is
    // the least of the rest of the plus order. So walking back and keeping the least line
    // of the suffix, the last position whose own line is not that least is the first
    // position where the orders differ, found without sorting the minus keys.
    int least = static_cast<int>(perm[count - 1].item & mask), first = -1, second = -1;
    for (int t = count - 2; t >= 0; --t) {
        int x = static_cast<int>(perm[t].item & mask);
        if (before(km(x), ln[x], km(least), ln[least])) {
            least = x;
        } else {
            first = x;
            second = least;
        }
    }
    if (first < 0) return false;
    line1_ = ln[first];
    line2_ = ln[second];
    return true;
}

// Do the lines of npar meet the two edges (plus and minus) of the strip of half-width
// delta in different orders? Answers exactly as sorting both orders and comparing them.
bool crossing_search::orders_differ(double plus, double minus, double delta, bool need_pair) {
    if (calm_.has(plus) && calm_.has(minus)) return false;
    if (!need_pair) {
        if (wit1_ >= 0) {
            if ((wit_below_.has(plus) && wit_above_.has(minus)) || (wit_above_.has(plus) && wit_below_.has(minus)))
                return true;
            if (swaps(plus, minus, wit1_, wit2_)) return true;
        }
        // A candidate whose crossing is estimated well outside the strip cannot swap.
        for (int i = 0; i < cand_count_ && cand_dist_[i] <= 2 * delta; ++i) {
            if (swaps(plus, minus, cand_[i], cand_[i] + 1)) {
                witness(cand_[i], cand_[i] + 1);
                return true;
            }
        }
    }
    // Where the last exact tests took a good part of all the lines, one pass over all of
    // them in base order usually settles the test by itself, for less than the groups
    // cost to find; the lines are put in base order for it first. Where it does not, the
    // query goes on without it. An edge in the calm span is in base order: then the
    // orders agree exactly where the other edge is in base order too, and the first
    // differing pair comes from that edge alone.
    int r = -1;
    if (dense_) {
        if (!ordered_ok_) order_lines();
        const int calm = calm_.has(minus) ? -1 : calm_.has(plus) ? 1 : 0;
        if (need_pair && calm != 0) {
            r = first_pair_in_base_order(0, m_, plus, minus, calm);
        } else {
            int at = -1;
            r = in_base_order(0, m_, plus, minus, at, calm);
            if (r < 0) dense_failed_ = true;
            if (r == 1 && need_pair) r = -1;
            if (r == 1) witness(at, at + 1);
        }
    }
    if (r < 0) {
        const std::size_t reads = exact_reads_;
        r = filtered(plus, minus, need_pair);
        if (r < 0) r = grouped(plus, minus, need_pair);
        dense_ = !dense_failed_ && m_ >= ordered_from && exact_reads_ - reads >= static_cast<std::size_t>(m_ / 16);
    }
    if (r == 0 && !calm_tried_) find_calm();
    return r == 1;
}

// The arrays that every query on n lines needs from the start.
status crossing_search::room(std::size_t n) {
    if (n > static_cast<std::size_t>(std::numeric_limits<int>::max())) return fail(errc::out_of_memory);
    // Counts for two threads, of 16-bit digits only where a sort can be that large.
    const std::size_t radix = n >= static_cast<std::size_t>(wide_from) ? 1 << 16 : 1 << 11;
    if (!par_.reserve(n) || !cells_[0].reserve(n) || !cells_[1].reserve(n) ||
        !hist_.reserve(2 * max_digits * radix) || !lows_.reserve(2 * (n / block + 2)) ||
        !big_[0].reserve(2 * (n / group_max + 2)) || !big_[1].reserve(2 * (n / group_max + 2)))
        return fail(errc::out_of_memory);
    return {};
}

status crossing_search::reserve(std::size_t n) {
    status s = room(n);
    if (!s.ok()) return s;
    if (!line_.reserve(n) || !spare_[0].reserve(spare_cells(n)) || !spare_[1].reserve(n)) return fail(errc::out_of_memory);
    return {};
}

void crossing_search::populate(int part, int parts) const {
    // Every array that a query on many lines fills; the parallel lines are usually few,
    // and the spare buffers are rarely touched, and then only in part.
    auto share = [&](const auto& a) {
        std::size_t n = a.size();
        a.populate(n / parts * part, part + 1 == parts ? n : n / parts * (part + 1));
    };
    share(cells_[0]);
    share(cells_[1]);
    share(line_);
    // The base order's sort counts two digits on each thread.
    if (part == 0) hist_.populate(0, 4 * (std::size_t(1) << 16));
}

status crossing_search::answer(int u, int v, int w, double& distance) {
    x87_precision precision;
    return search(u, v, w, distance, nullptr);
}

status crossing_search::explain(int u, int v, int w, crossing_answer& result) {
    x87_precision precision;
    result = crossing_answer();
    return search(u, v, w, result.distance, &result);
}

// Not inlined, so that none of its arithmetic can be done before the precision is set.
// The crossing behind the answer is tracked whether or not it is asked for: a few moves
// per query, and answer() and explain() share every step.
__attribute__((noinline)) status crossing_search::search(int u, int v, int w, double& distance, crossing_answer* why) {
    const std::size_t n = set_.size();
    const line* l = set_.lines();
    status s = room(n);
    if (!s.ok()) return s;
    // (Reserving them for m lines below keeps these blocks, and what partition put there.)
    if (keep(n) && !(spare_[0].reserve(n) && spare_[1].reserve(n))) return fail(errc::out_of_memory);
    // Items keep a line index or base position below the key bits.
    shift_ = 1;
    while ((std::size_t(1) << shift_) < n) ++shift_;

    real uu = static_cast<real>(u) * u + static_cast<real>(v) * v;
    double norm = to_double(sqrt_ext(uu));
    nu_ = to_double(u / static_cast<real>(norm));
    nv_ = to_double(v / static_cast<real>(norm));
    real nw = w / static_cast<real>(norm);
    nw_ = nw;
    vertical_ = std::fabs(static_cast<double>(v)) < 1e-9;
    const double on_line = to_double(nw);
    on_line_ = on_line;

    int k0 = 0;
    s = partition(u, v, k0, on_line);
    if (!s.ok()) return s;
    const int m = m_;
    std::size_t size = static_cast<std::size_t>(m);
    if (!line_.reserve(size) || !spare_[0].reserve(spare_cells(size)) || !spare_[1].reserve(size))
        return fail(errc::out_of_memory);

    double best = 1e200;
    int par_line = -1;  // the parallel line of the best crossing so far, or -1
    double best_x = 0, best_y = 0;
    for (int i = 0; i < par_count_; ++i) {
        double x, y;
        const line &a = l[k0], &b = l[par_[i]];
        if (intersect(a.a, a.b, a.c, b.a, b.b, b.c, x, y)) {
            real d = fabs_ext(static_cast<real>(u) * x + static_cast<real>(v) * y + w);
            if (d < best) {
                best = to_double(d);
                par_line = par_[i];
                best_x = x;
                best_y = y;
            }
        }
    }

    // The base order need not be exact, only close: the top base_bits bits of the key
    // put every line within a relative 2^-20 of its place, and the lines whose keys
    // agree that far are rare and fall into small groups of the strip tests. That saves
    // the radix sort a pass on a million lines.
    gather(sort_items(cells_[0].data(), cells_[1].data(), m, std::max(shift_, 64 - base_bits)), on_line);

    // The midpoint is (lo + hi) / 2 in extended arithmetic, rounded to double; here it is
    // taken in double arithmetic, with the same result: lo is 0 or at least hi / 2 after
    // every step (a step that answers "equal" makes lo the midpoint, which is at least
    // hi / 2; one that answers "differ" only lowers hi), so lo + hi is exact with a
    // 64-bit significand, and halving commutes with rounding. Most steps are settled by
    // the ranges of half-widths found so far and never compute their edges.
    // (A step is never in both ranges: they prove opposite answers.)
    double lo = 0, hi = 1000000100.0;
    for (int step = 0; step < 60; ++step) {
        double delta = (lo + hi) * 0.5;
        bool differ = wit_delta_.has(delta);
        if (!differ && !(delta <= calm_delta_)) {
            double plus, minus;
            edges(delta, plus, minus);
            differ = orders_differ(plus, minus, delta, false);
        }
        lo = differ ? lo : delta;
        hi = differ ? delta : hi;
    }

    real e = best;
    bool strip = false;
    if (orders_differ(to_double(nw + hi), to_double(nw - hi), hi, true)) {
        double x, y;
        const line &a = l[line1_], &b = l[line2_];
        if (!intersect(a.a, a.b, a.c, b.a, b.b, b.c, x, y)) return broken(cond_final);
        // The distance enters the quotient unrounded; only best is ever stored.
        real dist = fabs_ext(static_cast<real>(u) * x + static_cast<real>(v) * y + w);
        if (best > dist) {
            e = dist;
            strip = true;
            best_x = x;
            best_y = y;
        }
    }
    // uu is exact: the same value as the integer u*u + v*v, which can pass 2^63 - 1.
    distance = to_double(e / sqrt_ext(uu));
    if (why && (strip || par_line >= 0)) {
        why->source = strip ? crossing_source::strip : crossing_source::parallel;
        why->line1 = strip ? line1_ : k0;
        why->line2 = strip ? line2_ : par_line;
        why->x = best_x;
        why->y = best_y;
    }
    return {};
}

// ---- crossing_query: the calls, on a search state made at first use ----

crossing_query::crossing_query(crossing_query&& o) noexcept
    : set_(o.set_), threads_(o.threads_), search_(std::exchange(o.search_, nullptr)) {}

crossing_query& crossing_query::operator=(crossing_query&& o) noexcept {
    std::swap(set_, o.set_);
    std::swap(threads_, o.threads_);
    std::swap(search_, o.search_);
    return *this;
}

crossing_query::~crossing_query() {
    if (!search_) return;
    search_->~crossing_search();
    detail::release_block(search_);
}

void crossing_query::set_threads(int threads) {
    threads_ = threads > 1 ? 2 : 1;
    if (search_) search_->set_threads(threads_);
}

// Allocated through the library's one allocator, so that exhausted memory is a status.
status crossing_query::made() {
    if (search_) return {};
    void* p = detail::allocate_block(sizeof(crossing_search));
    if (!p) return fail(errc::out_of_memory);
    search_ = new (p) crossing_search(*set_, threads_);
    return {};
}

status crossing_query::reserve(std::size_t n) {
    status s = made();
    return s.ok() ? search_->reserve(n) : s;
}

void crossing_query::populate(int part, int parts) const {
    if (search_) search_->populate(part, parts);
}

status crossing_query::answer(int u, int v, int w, double& distance) {
    status s = made();
    return s.ok() ? search_->answer(u, v, w, distance) : s;
}

status crossing_query::explain(int u, int v, int w, crossing_answer& result) {
    status s = made();
    return s.ok() ? search_->explain(u, v, w, result) : s;
}

const char* source_name(crossing_source source) {
    switch (source) {
        case crossing_source::parallel: return "parallel";
        case crossing_source::strip: return "strip";
        default: return "none";
    }
}

}  // namespace cab
