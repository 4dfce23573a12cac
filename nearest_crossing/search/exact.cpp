// The exact keys (key_of, the same computation as every key of the search) and the
// exact tests of one group: small_test (at most group_max lines, by insertion on the
// stack; two lines as a pair, see pair_group), least (the first line of a group on an
// edge) and full_test (any group, up to all the lines: a sort of the plus keys, then one
// pass over the minus keys). O(size) to O(size log size) a group.
#include "nearest_crossing/search/search.hpp"

namespace cab {
namespace detail {

double crossing_search::key_of(double e, int k) const {
    const line l = line_of(k);
    return edge_key(frame{nu_, nv_, vertical_}, e, l.a, l.b, l.c);
}

// The exact test on a group of at most group_max base positions [from, to), which the
// lines before and after it are proven not to enter on either edge. Touches no state, so
// that two threads can test groups at once.
crossing_search::finding crossing_search::small_test(int from, int to, double plus, double minus,
                                                      bool need_pair) const {
    const int size = to - from;
    CAB_ASSERT(size >= 2 && size <= group_cap);
    // Most groups of a small set's strip tests, the final one's above all, are a pair.
    if (size == 2) return pair_group(from, plus, minus);
    finding f;
    // Groups of a few lines are sorted at once; larger ones are usually in base order on
    // both edges, which one pass in order shows.
    int swap = -1;
    const int known = size > tune_.sorted_below ? in_base_order(from, to, plus, minus, swap) : -1;
    if (known == 0) return f;
    if (known == 1 && !need_pair) {
        f.differ = true;
        f.first = swap;
        f.second = swap + 1;
        return f;
    }
    std::uint64_t kp[group_cap], km[group_cap];
    int at[group_cap], ln[group_cap];
    // The group's lines lie anywhere in the set: ask for all of them before the first is
    // needed, so that their trips to memory overlap.
    // key_of on both edges, the determinant (which does not depend on the edge) once.
    const frame q{nu_, nv_, vertical_};
    for (int i = 0; i < size; ++i) {
        const line l = line_of(from + i);
        const real det = edge_det(q, l.a, l.b);
        kp[i] = order_bits(edge_key(q, det, plus, l.a, l.b, l.c));
        km[i] = order_bits(edge_key(q, det, minus, l.a, l.b, l.c));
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
    // The first differing pair: the plus order walked back (suffix_least).
    suffix_least s(at[size - 1]);
    for (int t = size - 2; t >= 0; --t) {
        const int x = at[t];
        s.take(x, before(km[x], ln[x], km[s.least], ln[s.least]));
    }
    if (s.first >= 0) {
        f.differ = true;
        f.first = from + s.first;
        f.second = from + s.second;
    }
    return f;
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

// The full test on the base positions [from, to), a group that no other line enters on
// either edge (or all lines): the orders are equal exactly when the plus order also
// sorts the minus keys. For need_pair the pair found is the one at the first position
// where the sorted orders differ.
crossing_search::finding crossing_search::full_test(int from, int to, double plus, double minus, bool need_pair) {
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
    if (known == 0) return {};
    if (known == 1 && !need_pair) return {true, at, at + 1};
    if (need_pair) {
        const finding found = first_pair_in_base_order(from, to, plus, minus);
        if (found.known) return found;
    }
    // When the two orders start with different lines, that pair swaps and is the first
    // differing one; no sort is needed.
    const bool par = split(static_cast<std::size_t>(count));
    int firsts[2];
    in_two(par, [&](int part) { firsts[part] = least(part ? minus : plus, from, to); });
    const int p0 = firsts[0], q0 = firsts[1];
    if (p0 != q0) return {true, p0, q0};
    // Items: plus-key bits and base position; then the minus keys by position - from.
    // Each part takes a stretch of the positions. The sort takes the spare buffers, and
    // with them the copy of the lines in base order.
    ordered_ok_ = false;
    const int parts = parts_for(static_cast<std::size_t>(count));
    auto stretch = [&](int part) { return part == parts ? to : from + count / parts * part; };
    cell* a = spare_[0].data();
    in_parts(parts, true, [&](int part) {
        const int lo = stretch(part), hi = stretch(part + 1);
        for (int k = lo; k < hi; ++k) {
            if (!ordered_ok_ && k + ahead < hi) __builtin_prefetch(&l[ln[k + ahead]]);
            const line lk = line_of(k);
            a[k - from].item = (order_bits(edge_key(q, plus, lk.a, lk.b, lk.c)) & ~mask) | static_cast<std::uint64_t>(k);
        }
    });
    cell* perm = sort_items(a, spare_[1].data(), count, shift_);
    fix_ties(perm, count, plus);
    cell* minus_keys = perm == a ? spare_[1].data() : a;
    in_parts(parts, true, [&](int part) {
        const int lo = stretch(part), hi = stretch(part + 1);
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
            if (!before(km(x), ln[x], km(y), ln[y])) return {true, x, y};
        }
        return {};
    }
    // The first differing pair, without sorting the minus keys: the plus order walked
    // back (suffix_least).
    suffix_least s(static_cast<int>(perm[count - 1].item & mask));
    for (int t = count - 2; t >= 0; --t) {
        const int x = static_cast<int>(perm[t].item & mask);
        s.take(x, before(km(x), ln[x], km(s.least), ln[s.least]));
    }
    if (s.first < 0) return {};
    return {true, s.first, s.second};
}

}  // namespace detail
}  // namespace cab
