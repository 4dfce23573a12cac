// Exhaustive bracket completion: up to 30 wildcards a depth-first search over the masks
// in increasing order, pruned by the most pairs reachable from each partial assignment;
// beyond, a linear rule. See brackets_brute.hpp.
#include <cab/brackets_brute.hpp>
#include "common/string_form.hpp"

#include <algorithm>
#include <limits>

#include <cab/array.hpp>

namespace cab {

namespace {

// The smallest best mask for more than 30 wildcards, written into the pattern, and the
// most pairs of any completion, which the search below looks for.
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

// The smallest best mask for at most 30 wildcards, found by a depth-first search over
// the masks in the enumeration's order, written into the pattern.
//
// The order: mask a comes before mask b when a < b, that is when, at the highest bit
// where they differ, a has 0. So the search decides wildcard k - 1 first, then k - 2,
// ..., down to wildcard 0, trying '(' (bit 0) before ')' (bit 1) at each: a node at
// level j has wildcards j .. k - 1 decided, and its subtree holds the masks that agree
// with it there, a range of consecutive masks; the leaves are met in increasing mask
// order.
//
// Pruning: reach(j, ...) below is the most pairs of any mask in a node's subtree. A
// subtree whose reach is below most, the most pairs of any completion (most_pairs),
// holds no mask with most pairs and is skipped. The enumeration returns the smallest
// mask with most pairs (a later mask replaces the best only with a strictly larger
// count, and none is larger than most); that mask's subtrees all reach most, so they
// are never skipped, and every mask before it either lies in a skipped subtree or is
// met as a leaf with fewer pairs, which a leaf's reach, its own count, refuses. So the
// first leaf the search accepts is that mask. Only the upper bound matters for this;
// that the reach is exact bounds the cost: a node whose reach is most has a child whose
// reach is most, so the search never backs out of a node it entered and tries at most
// two children per level, 2k reaches.
//
// The reach, as for decide_wide above: a completion has min over t of low[t] plus the
// opening wildcards before the splits counted by t plus the closing ones after. Let d
// be the closes among the decided wildcards j .. k - 1 and right the least, over t > j,
// of low[t] plus the decided opens among j .. t - 1 plus the decided closes among
// t .. k - 1 (inf when j = k). With the free wildcards 0 .. j - 1 opening u of them:
//  - splits with t > j have all the free ones before them: at least u + right;
//  - a split with t <= j sees low[t] + d plus the free opens among the first t and the
//    free closes after; both are largest, for every t at once, when the free opens are
//    the first u: then it is low[t] + t + (j - u) + d for t <= u and
//    low[t] - t + u + j + d for u < t <= j.
// So reach = max over u in 0 .. j of min(j - u + d + up[u], u + j + d + least over
// u < t <= j of low[t] - t, u + right): the second and third terms are what the first
// u opening then the rest closing gives, and no arrangement with u opens gives more.
// At j = 0 it is min(low[0] + d, right), the mask's own count. Cost O(j) a reach.
long long reach(const long long* low, const long long* up, long long j, long long d, long long right) {
    long long most = -1, mid = inf;  // mid: the least low[t] - t over u < t <= j
    for (long long u = j; u >= 0; --u) {
        std::size_t i = static_cast<std::size_t>(u);
        most = std::max(most, std::min({j - u + d + up[i], u + j + d + mid, u + right}));
        mid = std::min(mid, low[i] - u);
    }
    return most;
}

void search_masks(char* pattern, std::size_t n, int k) {
    long long low[brute_max_masked + 1], up[brute_max_masked + 1];
    const long long most = most_pairs(pattern, n, k, low, up);

    // At level j: d[j] and right[j] as above, tried[j] the children tried so far, and
    // bit[j - 1] the child taken.
    long long d[brute_max_masked + 1], right[brute_max_masked + 1];
    int tried[brute_max_masked + 1], bit[brute_max_masked + 1] = {};
    int j = k;
    d[j] = 0;
    right[j] = inf;
    tried[j] = 0;
    // The search reaches a leaf before it could back out of the root (see above); the
    // test j <= k only keeps the arrays in bounds.
    while (j > 0 && j <= k) {
        if (tried[j] == 2) {
            ++j;
            continue;
        }
        const int b = tried[j]++, w = j - 1;
        const std::size_t i = static_cast<std::size_t>(j), v = static_cast<std::size_t>(w);
        d[v] = d[i] + b;
        right[v] = (1 - b) + std::min(right[i], low[i] + d[i]);
        if (reach(low, up, w, d[v], right[v]) < most) continue;
        bit[v] = b;
        tried[v] = 0;
        j = w;
    }

    int w = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (pattern[i] == '?') pattern[i] = bit[w++] ? ')' : '(';
}

}  // namespace

status complete_brute(char* s, std::size_t n) {
    std::size_t wilds = static_cast<std::size_t>(std::count(s, s + n, '?'));
    if (wilds > static_cast<std::size_t>(brute_max_masked)) return decide_wide(s, n, static_cast<long long>(wilds));
    search_masks(s, n, static_cast<int>(wilds));
    return {};
}

status complete_brute(std::string_view pattern, std::string& out) {
    return detail::complete_copy(pattern, out, static_cast<std::size_t>(-1),
                                 [](char* s, std::size_t n) { return complete_brute(s, n); });
}

}  // namespace cab
