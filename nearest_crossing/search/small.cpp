// The front of the search on a small set (at most small_max lines, small_cap at most):
// partition, the base order and the candidate pairs in one pass over the lines, on the
// stack, with no parts, no runs to refine and no buffer but the ones every query has.
// The same parallel lines, refusals and double forms as partition and gather give; the
// base order differs only in its ties (keys on the query line whose double forms are
// equal stay in index order, whatever their bits below), which no test depends on, as
// every test is exact whatever the base order; the candidates are estimates either way.
// m(m - 1)/2 compares for the order, O(n) the rest.
#include "nearest_crossing/search/search.hpp"

namespace cab {
namespace detail {

namespace {

// The bits of a position below an estimate's bits: small_cap positions.
const int small_shift = 6;
static_assert((1 << small_shift) >= small_cap, "every position fits below the estimate's bits");

// The base order of keys x[0, count) into order: each key's rank, the keys below it and
// the equal ones before it, so that equal keys (-0 and +0 among them) keep index order.
// Each pair i < j is compared once: x[j] < x[i] counts j below i, else i counts below j
// (the keys are finite, so the two cases are each other's complement), two pairs at a
// time. Every comparison is made, but without a branch: keys in random order made a
// sort by insertion mispredict at almost every line (on 20 lines it took 1.8 times as
// long; a sorting network, or buckets by the key bits and then insertion, were slower
// too). Comparing each pair from both sides, one at a time, took 60 ns more a query.
void base_order(const double* x, int count, int* order) {
    if (count == 2) {
        // The same order, without the loops' set-up (two lines take a query of their own).
        const int below = x[1] < x[0];
        order[0] = below;
        order[1] = 1 - below;
        return;
    }
    alignas(16) long long rank[small_cap];
    for (int i = 0; i < count; ++i) rank[i] = 0;
    for (int i = 0; i < count; ++i) {
        const double v = x[i];
        long long r = rank[i];
        int j = i + 1;
        // The first pair alone where j is odd: then the pairs of ranks below are loaded
        // where they were stored, whole (a load across two stores waits for both).
        if ((j & 1) != 0 && j < count) {
            const long long below = x[j] < v;
            r += below;
            rank[j] += 1 - below;
            ++j;
        }
        // Two pairs at a time (lanes2, search.hpp). A lane of below is -1 or 0.
        const lanes2 vv = {v, v};
        mask2 sum = {0, 0};
        for (; j + 2 <= count; j += 2) {
            lanes2 xj;
            std::memcpy(&xj, x + j, sizeof xj);
            const mask2 below = xj < vv;
            sum -= below;
            // The ranks in place, by a type that may alias them (a copy in and out was
            // slower).
            typedef long long ranks2 __attribute__((vector_size(16), may_alias));
            *reinterpret_cast<ranks2*>(rank + j) += 1 + below;
        }
        r += sum[0] + sum[1];
        for (; j < count; ++j) {
            const long long below = x[j] < v;
            r += below;
            rank[j] += 1 - below;
        }
        order[r] = i;
    }
}

}  // namespace

// partition and gather for a set of at most small_max lines: the parallel lines into
// par, the others' double forms in base order into the sort buffers (al_, be_) with
// their indices (line_), the candidate pairs. first is the least index of the others.
// Refuses as partition does.
status crossing_search::small_front(int u, int v, int& first, double on_line) {
    const int n = static_cast<int>(set_.size());
    const line* l = set_.lines();
    const frame q{nu_, nv_, vertical_};
    CAB_ASSERT(n <= small_cap);
    int* par = par_.data();
    double dets[small_cap];
    int at[small_cap];
    int c = 0, pc = 0;
    bool bad = false;
    // The determinants in the extended type first, then the double arithmetic (see
    // extended_block).
    for (int k = 0; k < n; ++k) {
        if (static_cast<std::int64_t>(u) * l[k].b == static_cast<std::int64_t>(v) * l[k].a) {
            par[pc++] = k;
            continue;
        }
        const real det = edge_det(q, l[k].a, l[k].b);
        if (det_too_small(det)) {
            bad = true;
            continue;
        }
        dets[c] = to_double(det);
        at[c++] = k;
    }
    m_ = c;
    par_count_ = pc;
    if (m_ == 0 && !bad) return broken(cond_m);
    if (bad) return broken(cond_plus);
    first = at[0];
    CAB_ASSERT(line_.size() >= static_cast<std::size_t>(n));  // reserved by search
    // edge_affine's arithmetic, the same operations on the same values, split so that
    // the loop of divisions is vectorised (two or four at a time where the processor can).
    double al[small_cap], be[small_cap];
    alignas(16) double keys[small_cap];
    for (int t = 0; t < c; ++t) {
        const line& x = l[at[t]];
        al[t] = q.vertical ? q.nu * -static_cast<double>(x.c) : q.nv * static_cast<double>(x.c);
        be[t] = q.vertical ? static_cast<double>(x.a) : -static_cast<double>(x.b);
    }
    for (int t = 0; t < c; ++t) {
        const double inv = 1 / dets[t];
        al[t] *= inv;
        be[t] *= inv;
        keys[t] = al[t] + be[t] * on_line;
    }
    int order[small_cap];
    base_order(keys, c, order);
    cell* a = cells_[0].data();
    cell* b = cells_[1].data();
    int* ln = line_.data();
    al_ = a;
    be_ = b;
    // The double forms in base order.
    for (int t = 0; t < c; ++t) {
        const int k = order[t];
        a[t].term = al[k];
        b[t].term = be[k];
        ln[t] = at[k];
    }
    small_candidates(false);
    return {};
}

// The candidate pairs of a small set: the nearest alone, or with all the max_cand
// nearest, nearest first, at equal estimates the lower position first; each neighbour
// pair's estimate as gather's picks take it, where their keys on the query line meet
// along it (the same keys as the base order's). Pairs whose keys move at the same rate
// are not candidates. The first strip test of a query usually takes the nearest pair as
// its witness, so the others are picked only when it does not (orders_differ).
void crossing_search::small_candidates(bool all) {
    const int m = m_;
    const cell* a = al_;
    const cell* b = be_;
    const double on_line = on_line_;
    double rates[small_cap], dist[small_cap];
    for (int t = 1; t < m; ++t) {
        rates[t] = std::fabs(b[t].term - b[t - 1].term);
        dist[t] = std::fabs((a[t].term + b[t].term * on_line) - (a[t - 1].term + b[t - 1].term * on_line));
    }
    // (A rate of 0, a pair that is not a candidate, divides by the least normal double
    // instead: no branch, and no subnormal operand, which the processor takes many times
    // longer to divide by.)
    for (int t = 1; t < m; ++t) dist[t] /= std::max(rates[t], std::numeric_limits<double>::min());
    // Each pair as its estimate's bits (those of a double at least 0 sort as it does)
    // above its position, kept by a minimum, or for all by min and max into a sorted
    // few, without a branch (an insertion's branches mispredicted at almost every pair).
    const std::uint64_t none = ~std::uint64_t(0), mask = (std::uint64_t(1) << small_shift) - 1;
    std::uint64_t best[max_cand];
    for (std::uint64_t& x : best) x = none;
    int valid = 0;
    for (int t = 1; t < m; ++t) {
        const double rate = rates[t];
        std::uint64_t bits;
        std::memcpy(&bits, &dist[t], sizeof bits);
        std::uint64_t x = rate > 0 ? (bits & ~mask) | static_cast<std::uint64_t>(t - 1) : none;
        valid += rate > 0;
        if (!all) {
            best[0] = std::min(best[0], x);
            continue;
        }
        for (std::uint64_t& y : best) {
            // The lesser into y, by a mask: compilers made min and max branches here.
            const std::uint64_t swap = (x ^ y) & (std::uint64_t(0) - static_cast<std::uint64_t>(x < y));
            y ^= swap;
            x ^= swap;
        }
    }
    int count = 0;
    for (; count < max_cand && best[count] != none; ++count) {
        cand_[count] = static_cast<int>(best[count] & mask);
        cand_dist_[count] = dist[cand_[count] + 1];
    }
    cand_count_ = count;
    cand_more_ = !all && valid > 1;
}

}  // namespace detail
}  // namespace cab
