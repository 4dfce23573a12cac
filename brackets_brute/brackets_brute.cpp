// Exhaustive bracket completion, by enumeration up to 30 wildcards and by a linear rule
// beyond; see brackets_brute.hpp.
#include <cab/brackets_brute.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>

#include <cab/array.hpp>

namespace cab {

namespace {

// The fixed bytes before wildcard j (j = 0 .. k - 1), and after the last one (j = k), as
// one step on the open counter: starting from 0 they match pairs[j] pairs, leave
// closes[j] ')' unmatched and opens[j] '(' open. From a counter of c they match
// min(c, closes[j]) pairs more.
struct runs {
    int k = 0;
    long long pairs[brute_max_masked + 1] = {};
    long long closes[brute_max_masked + 1] = {};
    long long opens[brute_max_masked + 1] = {};

    // Matched pairs of the stretch made of the runs first .. last - 1, each followed by
    // its wildcard (the final run has none), the wildcards taking the bits of mask from
    // the lowest up, on an open counter starting at 0. Sets out_closes to the ')' that
    // found nothing open and out_opens to the '(' left open, so that from a counter of c
    // the stretch matches min(c, out_closes) pairs more.
    long long count(int first, int last, std::uint64_t mask, long long& out_closes, long long& out_opens) const {
        long long total = 0, c = 0, o = 0;
        for (int j = first; j < last; ++j) {
            long long matched = std::min(o, closes[j]);
            total += pairs[j] + matched;
            c += closes[j] - matched;
            o += opens[j] - matched;
            if (j == k) break;
            if (mask >> (j - first) & 1) {
                if (o > 0) {
                    --o;
                    ++total;
                } else {
                    ++c;
                }
            } else {
                ++o;
            }
        }
        out_closes = c;
        out_opens = o;
        return total;
    }
};

// The smallest best mask for more than 30 wildcards, written into the pattern, and the
// most pairs of any completion, which also ends the enumeration early.
//
// The matched pair count of a string is the minimum, over all split points, of the '('
// before the split plus the ')' from it on. For a split s with t wildcards before it, let
// g(s) be the fixed '(' before s plus the fixed ')' from s on, low[t] the least g(s)
// among those splits, and X(t), Y(t) the closing wildcards among the first t and among
// the rest. A completion then has min over t of low[t] + (t - X(t)) + Y(t) pairs, so it
// reaches most pairs exactly when X(t) - Y(t) <= H(t) = low[t] + t - most for every t.
//
// With c closing wildcards in all, Y(t) = c - X(t) and the condition reads
// 2 X(t) <= H(t) + c: for a given c, moving a closing wildcard to the right only lowers
// some X(t). So some best completion closes the last R wildcards, for some R, and the
// prefix minima of low[t] + t with the suffix minima of low[t] - t give each R's count.
//
// The smallest mask decides wildcard k - 1 first, then k - 2, ..., each '(' whenever
// some best completion agrees with the decisions so far. With d closes decided to the
// right of wildcard j and j itself opening, wildcards 0 .. j - 1 do best closing their
// last p, for some p, for the same reason. The conditions for t <= j and t > j then bound
// p from both sides, through the prefix minima of H(t) and H(t) - 2t and the running
// minimum over t > j of H(t) + 2 Y(t); wildcard j opens when some p in 0 .. j is left.
//
// most_pairs finds the count; decide_wide the wildcards.
const long long inf = std::numeric_limits<long long>::max() / 4;

// low[0 .. k] of the pattern, as above, and up[t], the least low[u] + u over u <= t;
// returns the most pairs any completion has. Closing the last k - u wildcards: splits
// with t <= u wildcards before them see k - u closes after and none before; the others
// see t - u before and k - t after.
long long most_pairs(const char* pattern, std::size_t n, long long k, long long* low, long long* up) {
    const std::size_t size = static_cast<std::size_t>(k) + 1;
    std::fill(low, low + size, inf);
    long long opens = 0, closes = static_cast<long long>(std::count(pattern, pattern + n, ')'));
    std::size_t t = 0;
    for (std::size_t s = 0;; ++s) {
        low[t] = std::min(low[t], opens + closes);
        if (s == n) break;
        if (pattern[s] == '(') ++opens;
        if (pattern[s] == ')') --closes;
        if (pattern[s] == '?') ++t;
    }
    for (long long u = 0; u <= k; ++u) {
        std::size_t i = static_cast<std::size_t>(u);
        up[i] = std::min(u > 0 ? up[i - 1] : inf, low[i] + u);
    }
    long long most = -1, after = inf;
    for (long long u = k; u >= 0; --u) {
        std::size_t i = static_cast<std::size_t>(u);
        most = std::max(most, std::min(k - u + up[i], k + u + after));
        after = std::min(after, low[i] - u);
    }
    return most;
}

status decide_wide(char* pattern, std::size_t n, long long k) {
    const std::size_t size = static_cast<std::size_t>(k) + 1;
    array<long long> low, up, down;
    if (!low.reserve(size) || !up.reserve(size) || !down.reserve(size)) return fail(errc::out_of_memory);
    const long long most = most_pairs(pattern, n, k, low.data(), up.data());

    // down[t]: the least low[u] - u over u <= t.
    for (long long u = 0; u <= k; ++u) {
        std::size_t i = static_cast<std::size_t>(u);
        down[i] = std::min(u > 0 ? down[i - 1] : inf, low[i] - u);
    }

    long long decided = 0;                       // closes among the wildcards decided so far
    long long right = low[size - 1] + k - most;  // least H(t) + 2 Y(t) over t > j
    std::size_t at = n;
    for (long long j = k - 1; j >= 0; --j) {
        std::size_t i = static_cast<std::size_t>(j);
        while (pattern[--at] != '?') {
        }
        long long least = std::max(0LL, most - up[i] - decided);
        long long largest = std::min({j, down[i] - most + 2 * j + decided, right - decided});
        if (least <= largest) {
            pattern[at] = '(';
        } else {
            pattern[at] = ')';
            ++decided;
        }
        right = std::min(right, low[i] + j - most + 2 * decided);
    }
    return {};
}

// The smallest best mask for at most 30 wildcards, found by enumerating the masks and
// written into the pattern.
status search_masks(char* pattern, std::size_t n, int k) {
    runs r;
    r.k = k;
    int j = 0;
    for (std::size_t i = 0; i < n; ++i) {
        char c = pattern[i];
        if (c == '?') {
            ++j;
        } else if (c == '(') {
            ++r.opens[j];
        } else if (c == ')') {
            if (r.opens[j] > 0) {
                --r.opens[j];
                ++r.pairs[j];
            } else {
                ++r.closes[j];
            }
        }
    }

    // A mask is a high half (wildcards h .. k - 1) over a low half (wildcards 0 .. h - 1),
    // so the masks come in groups of one high half, in increasing order, each group
    // holding the masks high * 2^h + low for low = 0 .. 2^h - 1 in increasing order.
    // A low half leaves low_opens open and has matched low_pairs; a high half then adds
    // its own pairs and matches min(low_opens, closes) more.
    int h = k / 2;
    std::uint64_t lows = std::uint64_t(1) << h, highs = std::uint64_t(1) << (k - h);
    array<long long> low_pairs, low_opens, best_at, most_with;
    if (!low_pairs.reserve(lows) || !low_opens.reserve(lows)) return fail(errc::out_of_memory);
    long long closes = 0, opens = 0;
    for (std::uint64_t low = 0; low < lows; ++low) low_pairs[low] = r.count(0, h, low, closes, low_opens[low]);

    // best_at[d]: the most pairs of a low half that leaves omin + d open. Flipping one
    // wildcard moves the open count by at most 2, so there are at most 2h + 1 entries.
    long long omin = *std::min_element(low_opens.data(), low_opens.data() + lows);
    long long omax = *std::max_element(low_opens.data(), low_opens.data() + lows);
    std::size_t spread = static_cast<std::size_t>(omax - omin + 1);
    if (!best_at.reserve(spread)) return fail(errc::out_of_memory);
    std::fill(best_at.data(), best_at.data() + spread, -1LL);
    for (std::uint64_t low = 0; low < lows; ++low) {
        long long& b = best_at[static_cast<std::size_t>(low_opens[low] - omin)];
        b = std::max(b, low_pairs[low]);
    }
    // most_with[c - omin]: the most pairs of a low half followed by c unmatched ')', for c
    // from omin to omax. Fewer than omin all find an open '(', so the best low half gains
    // c; more than omax match no more than omax do.
    if (!most_with.reserve(spread)) return fail(errc::out_of_memory);
    const long long top = *std::max_element(best_at.data(), best_at.data() + spread);
    for (std::size_t e = 0; e < spread; ++e) {
        long long most = -1, c = omin + static_cast<long long>(e);
        for (std::size_t d = 0; d < spread; ++d)
            if (best_at[d] >= 0) most = std::max(most, best_at[d] + std::min(omin + static_cast<long long>(d), c));
        most_with[e] = most;
    }

    // No mask has more pairs than the most any completion has, known in linear time: once
    // a mask reaches it, no later one can beat it, and the search ends there.
    long long low_t[brute_max_masked + 1], up_t[brute_max_masked + 1];
    const long long most_any = most_pairs(pattern, n, k, low_t, up_t);
    long long best = -1;
    std::uint64_t best_mask = 0;
    for (std::uint64_t high = 0; high < highs && best < most_any; ++high) {
        long long pairs = r.count(h, k + 1, high, closes, opens);
        // The largest count of any mask of this group. Every mask here is larger than
        // the best so far, so a group that cannot beat it strictly cannot win; the
        // groups that can are scanned mask by mask, and each of those raises the best.
        long long most = closes < omin ? top + closes : most_with[static_cast<std::size_t>(std::min(closes, omax) - omin)];
        if (pairs + most <= best) continue;
        for (std::uint64_t low = 0; low < lows; ++low) {
            long long count = pairs + low_pairs[low] + std::min(low_opens[low], closes);
            if (count > best) {
                best = count;
                best_mask = high << h | low;
                if (best == most_any) break;
            }
        }
    }

    for (std::size_t i = 0; i < n; ++i) {
        if (pattern[i] == '?') {
            pattern[i] = (best_mask & 1) ? ')' : '(';
            best_mask >>= 1;
        }
    }
    return {};
}

}  // namespace

status complete_brute(char* s, std::size_t n) {
    std::size_t wilds = static_cast<std::size_t>(std::count(s, s + n, '?'));
    if (wilds > static_cast<std::size_t>(brute_max_masked)) return decide_wide(s, n, static_cast<long long>(wilds));
    return search_masks(s, n, static_cast<int>(wilds));
}

}  // namespace cab
