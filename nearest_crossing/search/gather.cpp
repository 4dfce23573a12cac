// From the line set to the base order: partition (the parallel lines apart, the key bits
// of the others on the query line), gather (the lines in base order with their double
// forms, the runs of equal key bits sorted, the candidate pairs picked) and the runs'
// sorts. O(n) for the partition and O(m) for the gather, in parts on several threads for
// large sets,
// plus the sorts of the runs, which are few and short on most inputs.
#include "nearest_crossing/search/search.hpp"

namespace cab {
namespace detail {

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
    // Each part takes a stretch of the lines, and writes their items and parallel lines
    // from the stretch's start on; they are closed up in order after.
    const int parts = parts_for(n);
    auto stretch = [&](int part) { return part == parts ? n : n / static_cast<std::size_t>(parts) * static_cast<std::size_t>(part); };
    int count[max_parts], pcount[max_parts];
    bool small[max_parts];
    // A small set keeps its double forms, by line index, for gather: there the work of
    // computing them again is what counts, not the memory (so does a large one where
    // the extended type is emulated: see keep).
    cell* keep_al = keep(n) ? spare_[0].data() : nullptr;
    cell* keep_be = spare_[1].data();
    in_parts(parts, true, [&](int part) {
        const std::size_t from = stretch(part), to = stretch(part + 1);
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
    int c = count[0], pc = pcount[0];
    bool bad = small[0];
    for (int part = 1; part < parts; ++part) {
        const std::size_t from = stretch(part);
        if (count[part] > 0 && static_cast<std::size_t>(c) != from)
            std::memmove(items + c, items + from, sizeof(cell) * static_cast<std::size_t>(count[part]));
        if (pcount[part] > 0 && static_cast<std::size_t>(pc) != from)
            std::memmove(par + pc, par + from, sizeof(int) * static_cast<std::size_t>(pcount[part]));
        c += count[part];
        pc += pcount[part];
        bad = bad || small[part];
    }
    m_ = c;
    par_count_ = pc;
    if (m_ == 0 && !bad) return broken(cond_m);
    if (bad) return broken(cond_plus);
    // Each part keeps index order, and the first part's indices come first.
    first = static_cast<int>(items[0].item & mask);
    CAB_ASSERT(static_cast<std::size_t>(m_) + static_cast<std::size_t>(par_count_) <= n && first < static_cast<int>(n));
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
// more than the work, but where the extended type is emulated (see keep). al takes the
// place of each item as it is read, be the other sort buffer.
void crossing_search::gather(cell* sorted, double on_line) {
    const int m = m_;
    const line* l = set_.lines();
    const frame q{nu_, nv_, vertical_};
    const std::uint64_t mask = (std::uint64_t(1) << shift_) - 1;
    int* ln = line_.data();
    cell* items = sorted;
    cell* al = sorted;
    cell* be = sorted == cells_[0].data() ? cells_[1].data() : cells_[0].data();
    al_ = al;
    be_ = be;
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
        // Each part reads a stretch of the items in order: a run of equal key bits closes
        // where they change, and is put in order as soon as the lines up to there have
        // their double forms; the candidates are offered up to the run still open. Left
        // for after the parts: the long runs (their sorts take the spare buffers and every
        // thread), the runs across the seams between the parts ("joined" there; one may
        // cross several), and the pairs that touch either, or a seam.
        const int low = base_low();
        const int parts = parts_for(static_cast<std::size_t>(m));
        auto stretch = [&](int part) { return part == parts ? m : m / parts * part; };
        bool joined[max_parts + 1];
        joined[0] = joined[parts] = false;
        for (int part = 1; part < parts; ++part) {
            const int b = stretch(part);
            joined[part] = (items[b - 1].item >> low) == (items[b].item >> low);
        }
        picks part_picks[max_parts];
        // Per part: its long runs, as pairs of big_[0] from its own offset on (a part of
        // len lines has at most len / group_max of them); the end of its first run, where
        // that continues a joined one; the start of its last run, where that goes on
        // into the next part; whether it is all one run joined at both ends.
        int longs[max_parts], head_to[max_parts], tail_from[max_parts];
        bool whole[max_parts];
        auto long_at = [&](int part) { return 2 * (stretch(part) / tune_.group_max + part); };
        in_parts(parts, true, [&](int part) {
            const int from = stretch(part), to = stretch(part + 1);
            picks& pk = part_picks[part];
            int* big = big_[0].data() + long_at(part);
            int count = 0;
            int run = from;                // the start of the open run
            bool head = joined[part];      // the open run is the joined one from before
            int next = from + 1;           // the next pair to offer: (next - 1, next)
            std::uint64_t top = items[from].item >> low;
            // A run [s, t) that has closed, once [s, t) have their double forms.
            auto close = [&](int rs, int rt) {
                if (head) {
                    head = false;
                    head_to[part] = rt;
                    next = rt + 1;
                    return;
                }
                if (rt - rs > tune_.group_max) {
                    pk.offer(al, be, next, rs, on_line);
                    big[count++] = rs;
                    big[count++] = rt;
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
            whole[part] = head && joined[part + 1];
            if (joined[part + 1]) {
                tail_from[part] = run;
            } else {
                close(run, to);
                if (next < to) pk.offer(al, be, next, to, on_line);
            }
            longs[part] = count;
        });
        // The joined runs: each from the last run of a part that is not all one run to the
        // first run's end of the next such part.
        int joined_to[max_parts];  // per part where a joined run starts, its end
        for (int part = 0; part + 1 < parts; ++part) {
            if (!joined[part + 1] || whole[part]) continue;
            int q = part + 1;
            while (whole[q]) ++q;
            joined_to[part] = head_to[q];
            if (joined_to[part] - tail_from[part] > 1) sort_run(al, be, tail_from[part], joined_to[part], on_line);
        }
        for (int part = 0; part < parts; ++part) {
            const int* big = big_[0].data() + long_at(part);
            for (int i = 0; i < longs[part]; i += 2) sort_run(al, be, big[i], big[i + 1], on_line);
        }
        for (int part = 0; part < parts; ++part)
            for (int i = 0; i < part_picks[part].count; ++i) chosen.insert(part_picks[part].dist[i], part_picks[part].at[i] + 1);
        // Each pair (k - 1, k) not offered in a part, once, in the order of k: those of k
        // in [s, t] for each run [s, t) left, and those at the seams.
        int done = 0;  // the pairs of k below it are taken
        auto take = [&](int from, int to) {
            from = std::max(from, std::max(done, 1));
            to = std::min(to, m);
            for (int k = from; k < to; ++k) chosen.take(al, be, k, on_line);
            done = std::max(done, to);
        };
        for (int part = 0; part < parts; ++part) {
            if (part > 0 && !joined[part]) take(stretch(part), stretch(part) + 1);
            const int* big = big_[0].data() + long_at(part);
            for (int i = 0; i < longs[part]; i += 2) take(big[i], big[i + 1] + 1);
            if (joined[part + 1] && !whole[part]) take(tail_from[part], joined_to[part] + 1);
        }
    }
    cand_count_ = chosen.count;
    cand_more_ = false;
    for (int i = 0; i < chosen.count; ++i) {
        cand_[i] = chosen.at[i];
        cand_dist_[i] = chosen.dist[i];
        CAB_ASSERT(cand_[i] >= 0 && cand_[i] + 1 < m && (i == 0 || !(cand_dist_[i] < cand_dist_[i - 1])));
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
    const int low = base_low();
    const int count = t - s;
    if (count <= tune_.few_run) {
        // Most runs hold two or three lines: sorted by insertion on the whole key bits
        // (the top ones agree), which keeps equal ones in index order as the sort does.
        struct entry {
            std::uint64_t bits;
            double a, b;
            int line;
        } e[few_cap];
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
    cell local[2][group_cap];
    const bool small = count <= tune_.group_max;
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
    const int low = base_low();
    auto top = [&](int k) { return order_bits(al[k].term + be[k].term * on_line) >> low; };
    for (int s = 0; s < m;) {
        int t = s + 1;
        const std::uint64_t run = top(s);
        while (t < m && top(t) == run) ++t;
        if (t - s > 1) sort_run(al, be, s, t, on_line);
        s = t;
    }
}

}  // namespace detail
}  // namespace cab
