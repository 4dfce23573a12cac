// brackets_brute: completes a bracket pattern with the first completion, in wildcard-mask
// order, that has the most matched pairs.
//
// Reads one token from standard input: leading whitespace (space, \t, \n, \v, \f, \r) is
// skipped and the token runs to the next whitespace byte or the end of input, of any
// length; every other byte, zero and 128-255 included, belongs to it, and nothing after it
// is used. Its k wildcards '?' are numbered from the left; in a mask, an unbounded binary
// number, bit j set makes wildcard j a ')' and clear a '('. Writes the completion of the
// smallest mask whose matched pair count is the largest, every other byte unchanged, no
// newline. Matching scans left to right: '(' opens, ')' closes a pair when one is open.
//
// Limits: none on the length or the number of wildcards but memory. Exhausted memory (also
// while reading the token) and a failed write give one line on standard error and exit
// status 1, with nothing on standard output.
//
// Cost: O(n) to read the pattern and sum up its runs of fixed bytes. Up to 30 wildcards the
// masks are enumerated: O(2^(k/2) * k) for the search below, and memory for the pattern
// and two tables of 2^(k/2) entries. Beyond 30 the wildcards are decided one by one from
// the right: O(n + k) time, memory for the pattern and three arrays of k + 1 counts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

// The most wildcards whose masks are enumerated: the masks of more no longer fit the
// 32-bit signed mask count that defines the order, and the search would take too long.
static const int max_wilds = 30;

// The fixed bytes before wildcard j (j = 0 .. k - 1), and after the last one (j = k), as
// one step on the open counter: starting from 0 they match run_pairs[j] pairs, leave
// run_closes[j] ')' unmatched and run_opens[j] '(' open. From a counter of c they match
// min(c, run_closes[j]) pairs more.
static int k;
static long long run_pairs[max_wilds + 1], run_closes[max_wilds + 1], run_opens[max_wilds + 1];

[[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "brackets_brute: %s\n", what);
    std::exit(1);
}

static bool space(int ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// Matched pairs of the stretch made of the runs first .. last - 1 of the pattern, each
// followed by its wildcard (the final run has none), the wildcards taking the bits of mask
// from the lowest up, on an open counter starting at 0. Sets closes to the ')' that found
// nothing open and opens to the '(' left open, so that from a counter of c the stretch
// matches min(c, closes) pairs more.
static long long count_pairs(int first, int last, uint64_t mask, long long& closes, long long& opens) {
    long long pairs = 0;
    closes = 0;
    opens = 0;
    for (int j = first; j < last; ++j) {
        long long matched = std::min(opens, run_closes[j]);
        pairs += run_pairs[j] + matched;
        closes += run_closes[j] - matched;
        opens += run_opens[j] - matched;
        if (j == k) break;
        if (mask >> (j - first) & 1) {
            if (opens > 0) {
                --opens;
                ++pairs;
            } else {
                ++closes;
            }
        } else {
            ++opens;
        }
    }
    return pairs;
}

// The smallest best mask for more than 30 wildcards, written into the pattern.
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
static void decide_wide(std::string& pattern, long long k) {
    const long long inf = std::numeric_limits<long long>::max() / 4;
    std::vector<long long> low(static_cast<size_t>(k) + 1, inf);
    long long opens = 0, closes = static_cast<long long>(std::count(pattern.begin(), pattern.end(), ')'));
    size_t t = 0;
    for (size_t s = 0;; ++s) {
        low[t] = std::min(low[t], opens + closes);
        if (s == pattern.size()) break;
        if (pattern[s] == '(') ++opens;
        if (pattern[s] == ')') --closes;
        if (pattern[s] == '?') ++t;
    }

    // up[t], down[t]: the least low[u] + u and low[u] - u over u <= t.
    std::vector<long long> up(low.size()), down(low.size());
    for (long long u = 0; u <= k; ++u) {
        size_t i = static_cast<size_t>(u);
        up[i] = std::min(u > 0 ? up[i - 1] : inf, low[i] + u);
        down[i] = std::min(u > 0 ? down[i - 1] : inf, low[i] - u);
    }

    // Closing the last k - u wildcards: splits with t <= u wildcards before them see
    // k - u closes after and none before; the others see t - u before and k - t after.
    long long most = -1, after = inf;
    for (long long u = k; u >= 0; --u) {
        size_t i = static_cast<size_t>(u);
        most = std::max(most, std::min(k - u + up[i], k + u + after));
        after = std::min(after, low[i] - u);
    }

    long long decided = 0;                    // closes among the wildcards decided so far
    long long right = low.back() + k - most;  // least H(t) + 2 Y(t) over t > j
    size_t at = pattern.size();
    for (long long j = k - 1; j >= 0; --j) {
        size_t i = static_cast<size_t>(j);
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
}

// The smallest best mask for at most 30 wildcards, found by enumerating the masks and
// written into the pattern.
static void search_masks(std::string& pattern) {
    int j = 0;
    for (char c : pattern) {
        if (c == '?') {
            ++j;
        } else if (c == '(') {
            ++run_opens[j];
        } else if (c == ')') {
            if (run_opens[j] > 0) {
                --run_opens[j];
                ++run_pairs[j];
            } else {
                ++run_closes[j];
            }
        }
    }

    // A mask is a high half (wildcards h .. k - 1) over a low half (wildcards 0 .. h - 1),
    // so the masks come in groups of one high half, in increasing order, each group
    // holding the masks high * 2^h + low for low = 0 .. 2^h - 1 in increasing order.
    // A low half leaves low_opens open and has matched low_pairs; a high half then adds
    // its own pairs and matches min(low_opens, closes) more.
    int h = k / 2;
    uint64_t lows = uint64_t(1) << h, highs = uint64_t(1) << (k - h);
    std::vector<long long> low_pairs(lows), low_opens(lows);
    long long closes = 0, opens = 0;
    for (uint64_t low = 0; low < lows; ++low) low_pairs[low] = count_pairs(0, h, low, closes, low_opens[low]);

    // best_at[d]: the most pairs of a low half that leaves omin + d open. Flipping one
    // wildcard moves the open count by at most 2, so there are at most 2h + 1 entries.
    long long omin = *std::min_element(low_opens.begin(), low_opens.end());
    long long omax = *std::max_element(low_opens.begin(), low_opens.end());
    std::vector<long long> best_at(static_cast<size_t>(omax - omin + 1), -1);
    for (uint64_t low = 0; low < lows; ++low) {
        long long& b = best_at[static_cast<size_t>(low_opens[low] - omin)];
        b = std::max(b, low_pairs[low]);
    }

    long long best = -1;
    uint64_t best_mask = 0;
    for (uint64_t high = 0; high < highs; ++high) {
        long long pairs = count_pairs(h, k + 1, high, closes, opens);
        // The largest count of any mask of this group. Every mask here is larger than
        // the best so far, so a group that cannot beat it strictly cannot win; the
        // groups that can are scanned mask by mask, and each of those raises the best.
        long long most = -1;
        for (size_t d = 0; d < best_at.size(); ++d)
            if (best_at[d] >= 0)
                most = std::max(most, best_at[d] + std::min(omin + static_cast<long long>(d), closes));
        if (pairs + most <= best) continue;
        for (uint64_t low = 0; low < lows; ++low) {
            long long count = pairs + low_pairs[low] + std::min(low_opens[low], closes);
            if (count > best) {
                best = count;
                best_mask = high << h | low;
            }
        }
    }

    for (char& c : pattern) {
        if (c == '?') {
            c = (best_mask & 1) ? ')' : '(';
            best_mask >>= 1;
        }
    }
}

int main() {
    try {
        std::string pattern;
        int ch = std::getchar();
        while (ch != EOF && space(ch)) ch = std::getchar();
        while (ch != EOF && !space(ch)) {
            pattern.push_back(static_cast<char>(ch));
            ch = std::getchar();
        }

        size_t wilds = static_cast<size_t>(std::count(pattern.begin(), pattern.end(), '?'));
        if (wilds > static_cast<size_t>(max_wilds)) {
            decide_wide(pattern, static_cast<long long>(wilds));
        } else {
            k = static_cast<int>(wilds);
            search_masks(pattern);
        }
        std::fwrite(pattern.data(), 1, pattern.size(), stdout);
    } catch (const std::bad_alloc&) {
        fail("out of memory");
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) fail("cannot write the completion");
    return 0;
}
