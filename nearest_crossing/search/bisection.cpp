// The query from start to answer (search): the normalised query line, partition and
// gather (gather.cpp), the parallel candidate, the 60 bisection steps, the final strip
// test and the quotient printed, each strip test recorded for trace() when it asks; and
// the strip test itself (orders_differ), which tries its proofs from the cheapest on:
// the calm range, the witness, the candidate pairs, the pass in base order, the walk by
// the double forms, the grouped pass. Costs per query as nearest_crossing.hpp says; most
// steps here touch no line.
#include "nearest_crossing/search/search.hpp"

namespace cab {
namespace detail {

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
// per query, and answer() and explain() share every step.
__attribute__((noinline)) status crossing_search::search(int u, int v, int w, double& distance, crossing_answer* why,
                                                         bisection_step* steps) {
    const std::size_t n = set_.size();
    const line* l = set_.lines();
    status s = room(n);
    if (!s.ok()) return s;
    // (Reserving them for m lines below keeps these blocks, and what partition put there:
    // a reserve that grows an array drops what it held, and m is at most n.)
    if (keep(n) && !(spare_[0].reserve(spare_cells(n)) && spare_[1].reserve(n))) return fail(errc::out_of_memory);
    start_query();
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
    // (tuning.hpp) put every line within a relative 2^-20 of its place, and the lines
    // whose keys agree that far are rare and fall into small groups of the strip tests.
    // That saves the radix sort a pass on a million lines.
    gather(sort_items(cells_[0].data(), cells_[1].data(), m, base_low()), on_line);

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
        // The midpoint in double arithmetic is the extended one rounded (see above).
        CAB_ASSERT(lo == 0 || lo >= hi / 2);
        CAB_ASSERT(delta == to_double((static_cast<real>(lo) + hi) * half));
        // The two ranges prove opposite answers.
        CAB_ASSERT(!(wit_delta_.has(delta) && delta <= calm_delta_));
        bool differ = wit_delta_.has(delta);
        if (!differ && !(delta <= calm_delta_)) {
            double plus, minus;
            edges(delta, plus, minus);
            differ = orders_differ(plus, minus, delta, false);
        }
        lo = differ ? lo : delta;
        hi = differ ? delta : hi;
        if (steps) steps[step] = {delta, differ, lo, hi};
    }

    real e = best;
    bool strip = false;
    const bool last = orders_differ(to_double(nw + hi), to_double(nw - hi), hi, true);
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
