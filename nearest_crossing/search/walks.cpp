// The strip test by the double forms: walk (the base order once, closing a group at each
// boundary proven on both edges and testing it), its forms on several threads
// (filtered_on on two, split_walk on as many as the pass has parts) and grouped (in parts
// too), for when an interval reaches back across a boundary already taken; segment and
// take hand a group to the exact tests and keep what they found. O(m) a walk, with no
// call per line but the groups' tests.
#include "nearest_crossing/search/search.hpp"

namespace cab {
namespace detail {

// Takes what a test found: a proving pair, or for need_pair the first differing pair.
void crossing_search::take(const finding& f, bool need_pair) {
    CAB_ASSERT(f.differ && f.first >= 0 && f.second >= 0 && f.first != f.second && f.first < m_ && f.second < m_);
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
    finding f;
    if (to - from > tune_.group_max) {
        f = full_test(from, to, plus, minus, need_pair);
    } else {
        exact_reads_ += static_cast<std::size_t>(to - from);
        f = small_test(from, to, plus, minus, need_pair);
    }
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
// many: where the last such test took a thirty-second of the lines into them (busy_share).
int crossing_search::filtered(double plus, double minus, bool need_pair) {
    const std::size_t before = exact_reads_;
    const int r = filtered_on(plus, minus, need_pair, split(static_cast<std::size_t>(m_)) && busy_);
    busy_ = exact_reads_ - before >= static_cast<std::size_t>(m_ / tune_.busy_share);
    return r;
}

int crossing_search::filtered_on(double plus, double minus, bool need_pair, bool two) {
    // For the first differing pair, a group that differs is the answer only once no later
    // line is found to reach back into it: then the rest is only checked, not tested.
    // A strip test that stops at the first group that differs leaves that walk early; the
    // first differing pair needs the whole walk, and gets it from both threads.
    if (!two && split(static_cast<std::size_t>(m_))) return split_walk(plus, minus, need_pair);
    if (!two && small(static_cast<std::size_t>(m_))) return walk_small(plus, minus, need_pair);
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
        if (segment(from, to, plus, minus, need_pair)) return 1;
    }
    if (found < 0) return 0;
    take(tests[found].small, need_pair);
    return 1;
}

// walk on a small set, with segment as its test: the intervals of both edges first, in
// arrays (bounds_on_stack; walk_range's intervals are the same values), then walk_range's
// steps on them, which only compare.
int crossing_search::walk_small(double plus, double minus, bool need_pair) {
    const int m = m_;
    double lo[2][small_cap], hi[2][small_cap];
    bounds_on_stack({plus, minus}, lo, hi);
    const double inf = std::numeric_limits<double>::infinity();
    // Usually every interval lies below the next on both edges but at one boundary at
    // most, k (between k - 1 and k): counted without a branch, two boundaries at a time.
    // Then the walk below takes every other boundary and needs no floor (each interval
    // lies above all before it, in a chain), so with none it finds no group, and with one
    // where the intervals k - 2, k + 1 clear both of k - 1, k on both edges, it finds
    // the one group k - 1, k (the tops at k + 1 are those of k - 1, k, the floor at k
    // that of k - 2, each interval after above all before by the chain), and gives what
    // its test gives.
    if (m >= 2) {
        mask2 open = {0, 0}, where = {0, 0};
        const mask2 step = {2, 2};
        mask2 at = {1, 2};
        int k = 1;
        for (; k + 2 <= m; k += 2) {
            lanes2 lp, lm, hp, hm;
            std::memcpy(&lp, lo[0] + k, sizeof lp);
            std::memcpy(&lm, lo[1] + k, sizeof lm);
            std::memcpy(&hp, hi[0] + k - 1, sizeof hp);
            std::memcpy(&hm, hi[1] + k - 1, sizeof hm);
            // 1 where the boundary is open, else 0: the masks' sum is -2 where it is shut
            // on both edges, else -1 or 0. (Arithmetic: an and of the masks became
            // scalar code.)
            const mask2 one = ((hp < lp) + (hm < lm) + 3) >> 1;
            open += one;
            where += at & -one;
            at += step;
        }
        long long count = open[0] + open[1], b = where[0] + where[1];
        for (; k < m; ++k) {
            const bool shut = hi[0][k - 1] < lo[0][k] && hi[1][k - 1] < lo[1][k];
            count += !shut;
            b += shut ? 0 : k;
        }
        // (The walk's first floor is -inf: the first interval of a group that starts at 0
        // must lie above it.)
        const auto finite_low = [&](int at) { return lo[0][at] > -inf && lo[1][at] > -inf; };
#ifdef CAB_CHECKS
        // The walk's steps below without their tests: it reaches its end, and its only
        // group of more than one line is from, from + 1 (none for from < 0).
        const auto walk_finds = [&](int from) {
            double fp = -inf, fm = -inf, tp = -inf, tm = -inf;
            int begin = 0, groups = 0;
            bool other = false;
            for (int j = 0; j <= m; ++j) {
                if (j < m && !(lo[0][j] > fp && lo[1][j] > fm)) return false;
                if (j == m || (lo[0][j] > tp && lo[1][j] > tm)) {
                    if (j - begin > 1) {
                        ++groups;
                        other = other || begin != from || j != from + 2;
                    }
                    begin = j;
                    fp = tp;
                    fm = tm;
                }
                if (j < m) {
                    tp = std::max(tp, hi[0][j]);
                    tm = std::max(tm, hi[1][j]);
                }
            }
            return from < 0 ? groups == 0 : groups == 1 && !other;
        };
#endif
        if (count == 0 && finite_low(0)) {
            CAB_ASSERT(walk_finds(-1));
            return 0;
        }
        if (count == 1 && finite_low(0)) {
            const int x = static_cast<int>(b) - 1;
            const bool clear = (x == 0 ? finite_low(1) : hi[0][x - 1] < lo[0][x + 1] && hi[1][x - 1] < lo[1][x + 1]) &&
                               (x + 2 == m || (hi[0][x] < lo[0][x + 2] && hi[1][x] < lo[1][x + 2]));
            if (clear) {
                CAB_ASSERT(walk_finds(x));
                return segment(x, x + 2, plus, minus, need_pair) != 0 ? 1 : 0;
            }
        }
    }
    double floor_p = -inf, floor_m = -inf, top_p = -inf, top_m = -inf;
    int start = 0;
    bool found = false;
    for (int k = 0; k < m; ++k) {
        const double lo_p = lo[0][k], lo_m = lo[1][k];
        if (!(lo_p > floor_p && lo_m > floor_m)) return -1;
        if (lo_p > top_p && lo_m > top_m) {
            if (k - start > 1 && !found) {
                found = segment(start, k, plus, minus, need_pair) != 0;
                if (found && !need_pair) return 1;
            }
            start = k;
            floor_p = top_p;
            floor_m = top_m;
        }
        top_p = std::max(top_p, hi[0][k]);
        top_m = std::max(top_m, hi[1][k]);
    }
    if (!found && m - start > 1) found = segment(start, m, plus, minus, need_pair) != 0;
    return found ? 1 : 0;
}

// walk's test for the first differing pair, on several threads, each walking a stretch of
// the base order: the first from the start, as walk would, and each other one from its
// own first position, as if the order began there, the small groups tested at once and
// the large ones listed for after, as in filtered_on. A stretch's walk is walk's own from
// the first position where the two take the same boundary with the same tops (then every
// later step is the same): from each seam, walk goes on from where it stood and, beside
// it, as the stretch's walk started, until they meet. Up to there its groups are tested
// here; from there on the stretch's results stand, unless its walk ended before (an
// interval reaching back), and then walk goes on alone to the next stretch. Each group of
// a stretch's lies within one of walk's, and when a group differs, so does every group
// that holds it (its lines' orders on the two edges are those of the larger group's,
// restricted): so a group that a stretch found to differ before they met has been found
// here already, in the group that holds it. Once the first group that differs is known,
// the rest is only checked for intervals reaching back.
//
// Without need_pair any group that differs will do, and so will any set of lines whose
// orders differ, such as a group of a stretch's own walk: a pair in it swaps. Then each
// stretch's walk stops at its first group that differs, the first stretch (in base
// order) that found one answers, and the walk across the seams only where none did.
int crossing_search::split_walk(double plus, double minus, bool need_pair) {
    const int m = m_;
    const int parts = parts_for(static_cast<std::size_t>(m));
    auto stretch = [&](int part) { return part == parts ? m : m / parts * part; };
    auto long_at = [&](int part) { return 2 * (stretch(part) / tune_.group_max + part); };
    int state[max_parts], at[max_parts];
    walk_state end[max_parts];
    // Not constructed in place: group_tests has no default.
    alignas(group_tests) unsigned char room[sizeof(group_tests) * max_parts];
    group_tests* tests = reinterpret_cast<group_tests*>(room);
    for (int part = 0; part < parts; ++part)
        new (tests + part) group_tests(*this, big_[0].data() + long_at(part), plus, minus, need_pair);
    // Without need_pair, the least part whose walk found a group that differs: the answer
    // comes from it or an earlier one, so the walks of the parts after it stop, a stretch
    // of steps at a time (a walk that stops at its first such group takes the same steps
    // in stretches as in one go). Which part that is depends on the lines alone.
    std::atomic<int> first_differ{parts};
    const int steps = 8192;
    in_parts(parts, true, [&](int part) {
        const int from = stretch(part), to = stretch(part + 1);
        const bool close = part + 1 == parts;
        end[part] = walk_state::at(from);
        at[part] = from;
        if (need_pair) {
            state[part] = walk_range(plus, minus, from, to, end[part], false, close, tests[part], at[part]);
            return;
        }
        walk_state st = end[part];
        int where = from, r = 0;
        for (int lo = from; first_differ.load(std::memory_order_relaxed) > part; lo += steps) {
            const int hi = to - lo > steps ? lo + steps : to;
            r = walk_range(plus, minus, lo, hi, st, true, close && hi == to, tests[part], where);
            if (r != 0 || hi == to) break;
        }
        end[part] = st;
        at[part] = where;
        state[part] = r;
        if (r == 1) {
            int least = first_differ.load(std::memory_order_relaxed);
            while (part < least && !first_differ.compare_exchange_weak(least, part, std::memory_order_relaxed)) {
            }
        }
    });
    // The lines tested: those of the parts up to the one that answers, which ran as they
    // would have on their own.
    const int counted = need_pair ? parts : std::min(parts, first_differ.load(std::memory_order_relaxed) + 1);
    for (int part = 0; part < counted; ++part) exact_reads_ += tests[part].reads;
    if (!need_pair) {
        for (int part = 0; part < parts; ++part)
            if (state[part] == 1) {
                take(tests[part].small, false);
                return 1;
            }
        for (int part = 0; part < parts; ++part) {
            const int* big = big_[0].data() + long_at(part);
            for (int i = 0; i < tests[part].count; i += 2)
                if (segment(big[i], big[i + 1], plus, minus, false)) return 1;
        }
    }
    bool answered = false;  // the first group that differs is known (and taken)
    // A stretch's groups from position met on, as walk would have tested them: its large
    // groups come before its small one that differs.
    auto groups_from = [&](int part, int met) {
        const int* big = big_[0].data() + long_at(part);
        for (int i = 0; i < tests[part].count && !answered && need_pair; i += 2)
            if (big[i] >= met) answered = segment(big[i], big[i + 1], plus, minus, true) != 0;
        if (!answered && state[part] == 1) {
            take(tests[part].small, true);
            answered = true;
        }
    };
    // The first stretch, as walk would have done it.
    if (state[0] < 0) return -1;
    groups_from(0, 0);
    auto test = [&](int from, int to) {
        if (!answered) answered = segment(from, to, plus, minus, need_pair) != 0;
        return answered;
    };
    walk_state real = end[0];
    bool closed = parts == 1;  // the last group has been tested
    for (int part = 1; part < parts; ++part) {
        const int from = stretch(part), to = stretch(part + 1);
        const bool last = part + 1 == parts;
        // The stretch's own tops, from its first position.
        double fresh_p = -std::numeric_limits<double>::infinity(), fresh_m = fresh_p;
        int met = -1;
        for (int k = from; k < to; ++k) {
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
        if (answered && !need_pair) return 1;
        if (met < 0) continue;  // walk stands at the next stretch's start
        if (state[part] < 0 && at[part] <= met) {
            // The stretch's steps after met are walk's; where its walk ended at met or
            // before, walk goes on from there alone.
            int where = 0;
            if (walk_range(plus, minus, met + 1, to, real, false, last, test, where) < 0) return -1;
            closed = last;
            continue;
        }
        if (state[part] < 0) return -1;
        groups_from(part, met);
        real = end[part];
        closed = last;
    }
    if (!closed && m - real.start > 1) test(real.start, m);
    return answered ? 1 : 0;
}

// The strip test for when filtered finds an interval reaching back across a boundary it
// had taken. A boundary before k holds exactly when the top of every interval before k
// lies below the lowest interval from k on, on both edges: a first pass finds those
// lowest ends, a second the tops, and then every boundary is final as it is found, so
// each group is tested as it closes and the first that differs holds the first
// differing position. The first pass keeps the lowest ends only from the start of each
// block of positions on; the second works them out again within a block, from memory
// that it reads next anyway, rather than touching 16 bytes a line more.
//
// On several threads each takes a stretch of whole blocks in both passes: the first pass
// also finds each stretch's top, so that the second starts every stretch from the top of
// all before it and finds the same boundaries as one walk would. A stretch tests the
// small groups between its own boundaries at once and lists the large ones, as in
// filtered_on; then, in base order, the group across each seam and each stretch's groups
// are taken as one walk would have tested them.
int crossing_search::grouped(double plus, double minus, bool need_pair) {
    const int m = m_;
    const double inf = std::numeric_limits<double>::infinity();
    const int blocks = (m + block - 1) / block;
    double* from_p = lows_.data();  // the lowest ends from block i on, and past the last
    double* from_m = from_p + blocks + 1;
    const int parts = parts_for(static_cast<std::size_t>(m));
    auto first_block = [&](int part) { return part == parts ? blocks : blocks / parts * part; };
    double top_of_p[max_parts], top_of_m[max_parts];  // each stretch's top, then the top before it
    // The lowest ends of each block, in a forward pass; the order of a minimum does not
    // matter, so four run side by side rather than each step waiting for the one before.
    in_parts(parts, true, [&](int part) {
        double tp[4] = {-inf, -inf, -inf, -inf}, tm[4] = {-inf, -inf, -inf, -inf};
        for (int i = first_block(part); i < first_block(part + 1); ++i) {
            const int first = i * block, last = std::min(m, first + block);
            double lp[4] = {inf, inf, inf, inf}, lm[4] = {inf, inf, inf, inf};
            for (int k = first; k < last; ++k) {
                double lo_p, lo_m, hp, hm;
                bounds(plus, k, lo_p, hp);
                bounds(minus, k, lo_m, hm);
                lp[k % 4] = std::min(lp[k % 4], lo_p);
                lm[k % 4] = std::min(lm[k % 4], lo_m);
                tp[k % 4] = std::max(tp[k % 4], hp);
                tm[k % 4] = std::max(tm[k % 4], hm);
            }
            from_p[i] = std::min(std::min(lp[0], lp[1]), std::min(lp[2], lp[3]));
            from_m[i] = std::min(std::min(lm[0], lm[1]), std::min(lm[2], lm[3]));
        }
        top_of_p[part] = std::max(std::max(tp[0], tp[1]), std::max(tp[2], tp[3]));
        top_of_m[part] = std::max(std::max(tm[0], tm[1]), std::max(tm[2], tm[3]));
    });
    // Then from each block on.
    from_p[blocks] = from_m[blocks] = inf;
    for (int i = blocks - 1; i >= 0; --i) {
        from_p[i] = std::min(from_p[i], from_p[i + 1]);
        from_m[i] = std::min(from_m[i], from_m[i + 1]);
    }
    // The top of all the stretches before each.
    {
        double tp = -inf, tm = -inf;
        for (int part = 0; part < parts; ++part) {
            const double own_p = top_of_p[part], own_m = top_of_m[part];
            top_of_p[part] = tp;
            top_of_m[part] = tm;
            tp = std::max(tp, own_p);
            tm = std::max(tm, own_m);
        }
    }
    // Not constructed in place: group_tests has no default.
    alignas(group_tests) unsigned char room[sizeof(group_tests) * max_parts];
    group_tests* tests = reinterpret_cast<group_tests*>(room);
    auto long_at = [&](int part) { return 2 * (first_block(part) * block / tune_.group_max + part); };
    for (int part = 0; part < parts; ++part)
        new (tests + part) group_tests(*this, big_[0].data() + long_at(part), plus, minus, need_pair);
    // Per stretch: its first and last boundary (-1 for none; the first stretch's first is
    // its start), and whether one of its small groups differs.
    int first_cut[max_parts], last_cut[max_parts];
    bool differs[max_parts];
    in_parts(parts, true, [&](int part) {
        double low_p[block], low_m[block], high_p[block], high_m[block];
        double top_p = top_of_p[part], top_m = top_of_m[part];
        int start = part == 0 ? 0 : -1;
        first_cut[part] = start;
        bool found = false;
        // Past a group that differs, nothing of the stretch is needed.
        for (int i = first_block(part); i < first_block(part + 1) && !found; ++i) {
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
                    if (start < 0) {
                        first_cut[part] = k;
                    } else if (k - start > 1 && tests[part](start, k)) {
                        found = true;
                        break;
                    }
                    start = k;
                }
                top_p = std::max(top_p, high_p[k - first]);
                top_m = std::max(top_m, high_m[k - first]);
            }
        }
        last_cut[part] = start;
        differs[part] = found;
    });
    for (int part = 0; part < parts; ++part) exact_reads_ += tests[part].reads;
    int open = 0;  // where the group open at the stretch's start began
    for (int part = 0; part < parts; ++part) {
        if (first_cut[part] < 0) continue;
        if (first_cut[part] - open > 1) {
            const int r = segment(open, first_cut[part], plus, minus, need_pair);
            if (r != 0) return r;
        }
        const int* big = big_[0].data() + long_at(part);
        for (int i = 0; i < tests[part].count; i += 2) {
            const int r = segment(big[i], big[i + 1], plus, minus, need_pair);
            if (r != 0) return r;
        }
        if (differs[part]) {
            take(tests[part].small, need_pair);
            return 1;
        }
        open = last_cut[part];
    }
    return m - open > 1 ? segment(open, m, plus, minus, need_pair) : 0;
}

}  // namespace detail
}  // namespace cab
