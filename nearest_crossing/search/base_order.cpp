// The exact tests that pass over a group (or all the lines) in base order without a
// sort: in_base_order (is the base order both edge orders?), first_pair_in_base_order
// (the first differing pair when it is one of them), their quotient loops, and
// order_lines, the copy of the lines in base order that they read once the tests are
// dense. O(size) a pass, a block of quotients at a time, in parts on several threads for
// large groups.
#include "nearest_crossing/search/search.hpp"

namespace cab {
namespace detail {

namespace {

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

}  // namespace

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
    const int parts = parts_for(static_cast<std::size_t>(count));
    auto stretch = [&](int part) { return part == parts ? to : from + count / parts * part; };
    const line* l = set_.lines();
    if (!ordered_ok_ && count <= tune_.group_max)
        for (int k = from; k < to; ++k) __builtin_prefetch(&l[line_[k]]);
    int result[max_parts], where[max_parts];
    // The least part known to hold a swapping pair: the parts after it cannot change the
    // answer, so they stop (or do not begin), as one pass in order would have stopped
    // there. Which part that is depends on the lines alone, not on the threads.
    std::atomic<int> first_swap{parts};
    in_parts(parts, true, [&](int part) {
        // Each part compares its positions with the one before; the others than the first
        // start one position early for the pair across the seam.
        const int lo = part ? stretch(part) - 1 : from;
        where[part] = in_order_from(lo, stretch(part + 1), plus, minus, calm, result[part], part, &first_swap);
        if (result[part] == 1) {
            int least = first_swap.load(std::memory_order_relaxed);
            while (part < least && !first_swap.compare_exchange_weak(least, part, std::memory_order_relaxed)) {
            }
        }
    });
    // The first pair that swaps, as one pass would find it: the parts before the first
    // part that found one ran to their ends.
    bool out = false;
    for (int part = 0; part < parts; ++part) {
        if (result[part] == 1) {
            at = where[part];
            return 1;
        }
        out = out || result[part] < 0;
    }
    return out ? -1 : 0;
}

// in_base_order on the positions [lo, hi), reading the copy of the lines in base order
// where there is one; returns the first position of a swapping pair, and the result in r.
// As part of a pass, it stops between blocks once first_swap names an earlier part (r is
// then meaningless, and never read).
int crossing_search::in_order_from(int lo, int hi, double plus, double minus, int calm, int& r, int part,
                                   const std::atomic<int>* first_swap) const {
    // A block of quotients at a time, then their comparisons; with calm (-1: the minus
    // edge, 1: the plus edge is known to be in base order) only those of the other edge.
    const int chunk = 256;
    double qp[chunk + 1], qm[chunk + 1];
    const bool on_plus = calm != 1, on_minus = calm != -1;
    // The result is kept here and stored once: the parts store theirs side by side.
    int out = 0;
    for (int first = lo; first < hi; first += chunk) {
        if (first_swap && first_swap->load(std::memory_order_relaxed) < part) break;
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
            if (op > 0) out = -1;
        }
        // Only the edges computed: the other array holds nothing.
        if (on_plus) qp[0] = qp[size];
        if (on_minus) qm[0] = qm[size];
    }
    r = out;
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
    suffix_least s(hi - 1);
    // The least's quotient is kept here and stored once at the end: the parts of a pass
    // store theirs side by side, and a store per line there would move that cache line
    // between the threads at every step.
    double ql = quotient_at(e, s.least);
    for (int last = hi - 1; last > lo; last -= chunk) {
        const int p = std::max(lo, last - chunk);
        quotients(e, e, p, last - p, qe, nullptr);
        for (int k = last - 1; k >= p; --k) {
            const double qk = qe[k - p];
            if (s.take(k, below(e, qk, k, ql, s.least))) ql = qk;
        }
    }
    q_least = ql;
    least = s.least;
    first = s.first;
    second = s.second;
}

// The first differing pair of the group [from, to) when the base order is one of its two
// edge orders: as in full_test, walking back and keeping the least line of the suffix on
// the other edge, the last position whose own line is not that least is the first
// position where the orders differ; the base order stands for the sorted order of the
// edge it sorts, so there is no sort. Not known where the base order is neither edge
// order.
crossing_search::finding crossing_search::first_pair_in_base_order(int from, int to, double plus, double minus, int calm) {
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
        if (plus_sorted && minus_sorted) return {};
        if (!plus_sorted && !minus_sorted) return {false, -1, -1, false};
    }
    // The other edge: the one whose order is not known to be the base order. The first
    // pair is the least position whose line is not below every later one there, with the
    // least of those later lines.
    const double e = plus_sorted ? minus : plus;
    int first = -1, second = -1;
    const int count = to - from;
    const int parts = parts_for(static_cast<std::size_t>(count));
    if (parts == 1) {
        int least;
        double q_least;
        last_to_first(e, from, to, least, q_least, first, second);
    } else {
        // Each stretch on its own thread; then, from the last stretch back, each one's
        // answer is corrected for the lines of all after it. Before a stretch's own first
        // position (all of the stretch when it has none), every line is below all later
        // ones in the stretch, so their keys ascend there, and the least of them that is
        // not below the least line after the stretch is found by bisection.
        auto stretch = [&](int part) { return part == parts ? to : from + count / parts * part; };
        int least[max_parts], firsts[max_parts], seconds[max_parts];
        double q_least[max_parts];
        in_parts(parts, true, [&](int part) {
            last_to_first(e, stretch(part), stretch(part + 1), least[part], q_least[part], firsts[part], seconds[part]);
        });
        auto lesser = [&](int x, int y) { return below(e, quotient_at(e, x), x, quotient_at(e, y), y) ? x : y; };
        // The answer for the stretches from part on, and the least line there.
        first = firsts[parts - 1];
        second = seconds[parts - 1];
        int low = least[parts - 1];
        double q_low = q_least[parts - 1];
        for (int part = parts - 2; part >= 0; --part) {
            const int end = firsts[part] >= 0 ? firsts[part] : stretch(part + 1);
            int lo = stretch(part), hi = end;
            while (lo < hi) {
                const int k = lo + (hi - lo) / 2;
                if (below(e, quotient_at(e, k), k, q_low, low))
                    lo = k + 1;
                else
                    hi = k;
            }
            if (lo < end) {
                // The least line after it in the stretch: the next one while that
                // ascends, else the least after the stretch's own first position (none
                // at the stretch's end).
                first = lo;
                const int next = lo + 1 < end ? lo + 1 : firsts[part] >= 0 ? seconds[part] : -1;
                second = next < 0 ? low : lesser(next, low);
            } else if (firsts[part] >= 0) {
                first = firsts[part];
                second = lesser(seconds[part], low);
            }
            if (below(e, q_least[part], least[part], q_low, low)) {
                low = least[part];
                q_low = q_least[part];
            }
        }
    }
    if (first < 0) return {};
    // At that position the base order holds first, the other edge's order second.
    return {true, plus_sorted ? first : second, plus_sorted ? second : first};
}

// Copies the lines of npar into base order, for the exact tests to read in order.
void crossing_search::order_lines() {
    const int m = m_;
    if (m < tune_.ordered_from || spare_[0].size() < spare_cells(static_cast<std::size_t>(m))) return;
    const line* l = set_.lines();
    const int* ln = line_.data();
    cell* c = spare_[0].data();
    unsigned char* o = reinterpret_cast<unsigned char*>(c);
    ordered_ = o;
    const int parts = parts_for(static_cast<std::size_t>(m));
    auto stretch = [&](int part) { return part == parts ? m : m / parts * part; };
    // Packed while every line packs; a part that meets one that does not stops.
    bool packed[max_parts];
    in_parts(parts, true, [&](int part) {
        packed[part] = true;
        const int from = stretch(part), to = stretch(part + 1);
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
    packed_ = std::all_of(packed, packed + parts, [](bool b) { return b; });
    if (!packed_) {
        in_parts(parts, true, [&](int part) {
            const int from = stretch(part), to = stretch(part + 1);
            const int ahead = 64;
            for (int k = from; k < to; ++k) {
                if (k + ahead < to) __builtin_prefetch(&l[ln[k + ahead]]);
                std::memcpy(o + sizeof(line) * static_cast<std::size_t>(k), &l[ln[k]], sizeof(line));
            }
        });
    }
    ordered_ok_ = true;
}

}  // namespace detail
}  // namespace cab
