// The query from start to answer (search): the normalised query line, partition and
// gather (gather.cpp), the parallel candidate, the 60 bisection steps (the runs of them
// that the proven ranges decide taken at once while the bounds are on the grid of exact
// doubles; on two lines, for answer(), up to the first that differs), the final strip
// test and the quotient printed, each strip test recorded for trace() when it asks; and
// the strip test itself (orders_differ), which tries its proofs from the cheapest on:
// the calm range, the witness, the candidate pairs, the pass in base order, the walk by
// the double forms, the grouped pass. Costs per query as nearest_crossing.hpp says; most
// steps here touch no line.
#include "nearest_crossing/search/search.hpp"

namespace cab {
namespace detail {

namespace {

// ---- The bisection's grid ----
//
// The bisection starts at lo = 0, hi = top and halves the interval 60 times. Every
// midpoint is (lo + hi) / 2 rounded to double once (see search). While no midpoint has
// needed that rounding, every bound is g * k for an integer k <= 2^60, g = top / 2^60
// = top_odd * 2^-58: the steps are a bisection of the integers k, which the bounds'
// integers a, b (b - a = 2^(60 - step)) follow exactly. The midpoint g * mid is a double
// exactly when the odd part of mid times top_odd is below 2^53.
//
// A run of steps that the proven ranges decide (a midpoint at most the calm half-width
// agrees, one in the witness's range differs) is then a bisection of integers against
// one threshold, and is taken at once (steps_on_grid): the answers of those steps are
// the bits of that threshold. The few steps that follow the first rounded midpoint are
// taken one by one, as the plain bisection takes them.
constexpr double top = 1000000100.0;
constexpr std::uint64_t top_odd = 250000025;
const int grid_bits = 60;
static_assert(top == static_cast<double>(top_odd * 4) && top_odd % 2 == 1, "top = top_odd * 2^2");
// The largest odd multiplier whose product with top_odd fits 53 bits.
constexpr std::uint64_t odd_max = ((std::uint64_t(1) << 53) - 1) / top_odd;

int bit_length(std::uint64_t x) { return x == 0 ? 0 : 64 - __builtin_clzll(x); }

// Is g * k a double (k >= 1)?
bool on_grid(std::uint64_t k) { return k >> __builtin_ctzll(k) <= odd_max; }

// g * k as a double, for a k with on_grid(k) or k = 0.
double grid_value(std::uint64_t k) {
    if (k == 0) return 0;
    const int t = __builtin_ctzll(k);
    // 2^(t - 58), t <= 60: a normal double built from its exponent, exactly.
    const std::uint64_t bits = static_cast<std::uint64_t>(1023 + t - 58) << 52;
    double scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return static_cast<double>((k >> t) * top_odd) * scale;
}

// floor(x / g) for a double 0 <= x < top, and whether x / g is an integer: x = M * 2^E,
// so x / g = M * 2^(E + 58) / top_odd, in 64-bit integers (E + 58 <= 35 below top, M <
// 2^53, the remainder below 2^28).
std::uint64_t grid_floor(double x, bool& whole) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int field = static_cast<int>(bits >> 52 & 0x7ff);
    std::uint64_t m = bits & ((std::uint64_t(1) << 52) - 1);
    int e = -1074;
    if (field != 0) {
        m |= std::uint64_t(1) << 52;
        e = field - 1075;
    }
    const int sh = e + 58;
    if (sh >= 0) {
        const std::uint64_t q = m / top_odd, r = (m % top_odd) << sh;
        whole = r % top_odd == 0;
        return (q << sh) + r / top_odd;
    }
    if (sh <= -64) {
        whole = m == 0;
        return 0;
    }
    const std::uint64_t high = m >> -sh;
    whole = (m & ((std::uint64_t(1) << -sh) - 1)) == 0 && high % top_odd == 0;
    return high / top_odd;
}

// The steps that the ranges decide at once from the bounds g * a, g * (a + 2^left), all
// midpoints on the grid: those at most kc agree (kc < 0: none), those at least kw differ
// (every midpoint below the upper bound lies in the witness's range above kw). Returns
// how many steps, up to left, and a's value after them; the upper bound is then a + 2^(left
// - steps). A step i (from 0) differs exactly when bit left - 1 - i of the threshold's
// offset x is clear: its midpoint is a + (x with the bits below left - i cleared)
// + 2^(left - 1 - i), at most a + x exactly when that bit is set.
int steps_on_grid(std::uint64_t a, int left, long long kc, std::uint64_t kw, std::uint64_t& x) {
    const std::uint64_t width = std::uint64_t(1) << left;
    // The threshold's offset: x = 0 where every midpoint differs, width - 1 where every
    // one agrees.
    x = kc < 0 || static_cast<std::uint64_t>(kc) <= a ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(kc) - a, width - 1);
    // The midpoints that differ fall: they stay in the witness's range while the least of
    // them, a + the least multiple of 2^(left - steps) above x, is at least kw, that is,
    // while no multiple of 2^(left - steps) lies in (x, y), y = kw - a (at most width: the
    // upper bound itself was decided). So steps <= left - bit_length(x ^ (y - 1)).
    std::uint64_t y = kw <= a ? x + 1 : std::min(kw - a, width);
    if (y < x + 1) y = x + 1;
    int steps = left - bit_length(x ^ (y - 1));
    // The midpoint of step i is an odd multiple of 2^(left - 1 - i), by
    // 2 * ((a + x) >> (left - i)) + 1, which grows with i: on the grid while that is at
    // most odd_max.
    const std::uint64_t z = a + x, half = (odd_max - 1) / 2;
    int r = std::max(0, bit_length(z) - bit_length(half));
    if ((z >> r) > half) ++r;
    steps = std::min(steps, left + 1 - r);
    return std::max(0, std::min(steps, left));
}

}  // namespace

status crossing_search::answer(int u, int v, int w, double& distance) {
    x87_precision precision;
    return search(u, v, w, distance, nullptr);
}

status crossing_search::explain(int u, int v, int w, crossing_answer& result) {
    x87_precision precision;
    result = crossing_answer();
    return search(u, v, w, result.distance, &result);
}

status crossing_search::trace(int u, int v, int w, crossing_answer& result, bisection_step* steps) {
    x87_precision precision;
    result = crossing_answer();
    return search(u, v, w, result.distance, &result, steps);
}

// Not inlined, so that none of its arithmetic can be done before the precision is set.
// The crossing behind the answer is tracked whether or not it is asked for: a few moves
// per query, and answer() and explain() share every step but on two lines, where
// answer() stops at the first step that differs (see pair_only).
__attribute__((noinline)) status crossing_search::search(int u, int v, int w, double& distance, crossing_answer* why,
                                                         bisection_step* steps) {
    const std::size_t n = set_.size();
    const line* l = set_.lines();
    status s = room(n);
    if (!s.ok()) return s;
    // (Reserving them for m lines below keeps these blocks, and what partition put there:
    // a reserve that grows an array drops what it held, and m is at most n.)
    // The search of small sets writes line_ in its front (small.cpp), before m is known.
    const bool small_set = small(n);
    if ((keep(n) || small_set) &&
        !(spare_[0].reserve(spare_cells(n)) && spare_[1].reserve(n) && (!small_set || line_.reserve(n))))
        return fail(errc::out_of_memory);
    start_query();
    // Items keep a line index or base position below the key bits.
    shift_ = 1;
    while ((std::size_t(1) << shift_) < n) ++shift_;

    real uu = static_cast<real>(u) * u + static_cast<real>(v) * v;
    // The root at extended precision serves twice: rounded for the norm, and unrounded
    // for the final quotient.
    const real root = sqrt_ext(uu);
    double norm = to_double(root);
    nu_ = to_double(u / static_cast<real>(norm));
    nv_ = to_double(v / static_cast<real>(norm));
    real nw = w / static_cast<real>(norm);
    nw_ = nw;
    vertical_ = std::fabs(static_cast<double>(v)) < 1e-9;
    const double on_line = to_double(nw);
    on_line_ = on_line;

    int k0 = 0;
    s = small_set ? small_front(u, v, k0, on_line) : partition(u, v, k0, on_line);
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
    // (tuning.hpp) put every line within a relative 2^-20 of its place, and the lines
    // whose keys agree that far are rare and fall into small groups of the strip tests.
    // That saves the radix sort a pass on a million lines.
    if (!small_set) gather(sort_items(cells_[0].data(), cells_[1].data(), m, base_low()), on_line);

    // The midpoint is (lo + hi) / 2 in extended arithmetic, rounded to double; here it is
    // taken in double arithmetic, with the same result: lo is 0 or at least hi / 2 after
    // every step (a step that answers "equal" makes lo the midpoint, which is at least
    // hi / 2; one that answers "differ" only lowers hi), so lo + hi is exact with a
    // 64-bit significand, and halving commutes with rounding. Most steps are settled by
    // the ranges of half-widths found so far and never compute their edges.
    // (A step is never in both ranges: they prove opposite answers.)
    double lo = 0, hi = top;
    // The bounds' integers while every midpoint so far was on the grid (see above).
    bool grid = true;
    std::uint64_t ga = 0, gb = std::uint64_t(1) << grid_bits;
    // Two lines, and only the distance asked for: the final test at hi repeats the test
    // that set hi (the same edges), so it differs exactly when some step differed (or,
    // none having differed, at the first bound), and then its pair is the two lines. Its
    // order, which explain() reports, is the only thing the other steps would tell. So
    // the first step that differs ends the bisection. A first test that agrees (a
    // crossing beyond half the reach, or two parallel lines) leaves the usual way.
    const bool pair_only = m == 2 && !why && !steps;
    bool pair_tried = false, settled = false;
    for (int step = 0; step < 60;) {
        if (grid) {
            // The run of steps that the ranges decide, taken at once. A midpoint above
            // calm_delta_ differs only where the witness's range holds every midpoint
            // below hi; the ranges prove opposite answers, so they never meet.
            long long kc = -1;
            std::uint64_t kw = ~std::uint64_t(0);
            bool whole = false;
            if (calm_delta_ >= 0) kc = calm_delta_ >= top ? 1LL << grid_bits : static_cast<long long>(grid_floor(calm_delta_, whole));
            if (wit_delta_.lo <= wit_delta_.hi && wit_delta_.hi >= hi && wit_delta_.lo < top) {
                kw = wit_delta_.lo <= 0 ? 0 : grid_floor(wit_delta_.lo, whole);
                if (wit_delta_.lo > 0 && !whole) ++kw;
            }
            std::uint64_t x = 0;
            const int left = 60 - step;
            const int run = kc >= 0 && kw <= static_cast<std::uint64_t>(kc) ? 0 : steps_on_grid(ga, left, kc, kw, x);
            if (run > 0) {
                const std::uint64_t na = ga + (x >> (left - run) << (left - run));
                const std::uint64_t nb = na + (std::uint64_t(1) << (left - run));
#ifdef CAB_CHECKS
                const bool replay = true;
#else
                const bool replay = steps != nullptr;
#endif
                // The same steps one by one, for trace() and, in the checked builds, to
                // prove the run: each answer is the one its range gives.
                if (replay) {
                    double l = lo, h = hi;
                    for (int i = 0; i < run; ++i) {
                        const double delta = (l + h) * 0.5;
                        const bool differ = (x >> (left - 1 - i) & 1) == 0;
                        CAB_ASSERT(differ ? wit_delta_.has(delta) : delta <= calm_delta_);
                        CAB_ASSERT(delta == to_double((static_cast<real>(l) + h) * half));
                        l = differ ? l : delta;
                        h = differ ? delta : h;
                        if (steps) steps[step + i] = {delta, differ, l, h};
                    }
                    CAB_ASSERT(l == grid_value(na) && h == grid_value(nb));
                }
                if (na != ga) lo = grid_value(na);
                if (nb != gb) hi = grid_value(nb);
                ga = na;
                gb = nb;
                step += run;
                if (step == 60) break;
            }
        }
        double delta = (lo + hi) * 0.5;
        // The midpoint in double arithmetic is the extended one rounded (see above).
        CAB_ASSERT(lo == 0 || lo >= hi / 2);
        CAB_ASSERT(delta == to_double((static_cast<real>(lo) + hi) * half));
        // The two ranges prove opposite answers.
        CAB_ASSERT(!(wit_delta_.has(delta) && delta <= calm_delta_));
        bool differ = wit_delta_.has(delta);
        if (!differ && pair_only && !pair_tried) {
            // The strip test of two lines is whether they swap (see pair_test).
            pair_tried = true;
            double plus, minus;
            edges(delta, plus, minus);
            if (swaps(plus, minus, 0, 1)) {
                hi = delta;
                settled = true;
                break;
            }
        }
        // On a small set the calm range costs less than a strip test: found at the first
        // step that the witness cannot answer, it usually settles that step and the rest.
        if (!differ && !calm_tried_ && m_ < tune_.radix_from) find_calm();
        if (!differ && !(delta <= calm_delta_)) {
            double plus, minus;
            edges(delta, plus, minus);
            differ = orders_differ(plus, minus, delta, false);
        }
        lo = differ ? lo : delta;
        hi = differ ? delta : hi;
        if (steps) steps[step] = {delta, differ, lo, hi};
        if (grid) {
            const std::uint64_t mid = ga + (gb - ga) / 2;
            grid = on_grid(mid);
            CAB_ASSERT(!grid || delta == grid_value(mid));
            ga = differ ? ga : mid;
            gb = differ ? mid : gb;
        }
        ++step;
    }

    real e = best;
    bool strip = false;
    if (settled) {
        line1_ = line_[0];
        line2_ = line_[1];
    }
    const bool last = settled || orders_differ(to_double(nw + hi), to_double(nw - hi), hi, true);
    if (steps) steps[bisection_steps - 1] = {hi, last, lo, hi};
    if (last) {
        double x, y;
        const line &a = l[line1_], &b = l[line2_];
        if (!intersect(a.a, a.b, a.c, b.a, b.b, b.c, x, y)) {
            status s = broken(cond_final);
            s.pair[0] = std::min(line1_, line2_) + 1LL;
            s.pair[1] = std::max(line1_, line2_) + 1LL;
            return s;
        }
        // The distance enters the quotient unrounded; only best is ever stored.
        real dist = fabs_ext(static_cast<real>(u) * x + static_cast<real>(v) * y + w);
        if (best > dist) {
            e = dist;
            strip = true;
            best_x = x;
            best_y = y;
        }
    }
    // uu is exact, the same value as the integer u*u + v*v, which can pass 2^63 - 1; root
    // is its root at extended precision.
    distance = to_double(e / root);
    if (why && (strip || par_line >= 0)) {
        why->source = strip ? crossing_source::strip : crossing_source::parallel;
        why->line1 = strip ? line1_ : k0;
        why->line2 = strip ? line2_ : par_line;
        why->x = best_x;
        why->y = best_y;
    }
    return {};
}

// Do the lines of npar meet the two edges (plus and minus) of the strip of half-width
// delta in different orders? Answers exactly as sorting both orders and comparing them.
bool crossing_search::orders_differ(double plus, double minus, double delta, bool need_pair) {
    if (calm_.has(plus) && calm_.has(minus)) return false;
    if (need_pair && m_ == 2) return pair_test(plus, minus);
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
            // A small set picked its nearest pair alone; the others once it has failed.
            if (i + 1 == cand_count_ && cand_more_) small_candidates(true);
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
            const finding f = first_pair_in_base_order(0, m_, plus, minus, calm);
            r = !f.known ? -1 : f.differ ? 1 : 0;
            if (f.differ) take(f, true);
        } else {
            int at = -1;
            r = in_base_order(0, m_, plus, minus, at, calm);
            if (r < 0) dense_failed_ = true;
            if (r == 1 && need_pair) r = -1;
            if (r == 1) take({true, at, at + 1}, false);
        }
    }
    if (r < 0) {
        const std::size_t reads = exact_reads_;
        r = filtered(plus, minus, need_pair);
        if (r < 0) r = grouped(plus, minus, need_pair);
        dense_ = !dense_failed_ && m_ >= tune_.ordered_from && exact_reads_ - reads >= static_cast<std::size_t>(m_ / tune_.dense_share);
    }
    if (r == 0 && !calm_tried_) find_calm();
    return r == 1;
}

}  // namespace detail
}  // namespace cab
