// Bracket completion by a table over prefix length and depth; see brackets_dp.hpp.
#include <cab/brackets_dp.hpp>
#include "common/string_form.hpp"
#include "brackets_dp/dp_rows.hpp"

#include <algorithm>
#include <cstring>

#include <cab/array.hpp>

namespace cab {

namespace dp_rows {

// For r >= 1, cell (r, d) is 0 for every d >= r-1: depth r-1 could only take a close
// step from depth r, which the fill never reads, and opens and skips carry only zeros
// into it. So row r has members only at depths 0..r-2. Filled whole, it occupies words
// 0..r/64 + 2, the words past its members being zero, so that reading one word beyond
// row i's last word in prev is safe.
//
// With f the cells of row i-1 and D its members:
// '(' : new(d) = f(d-1) for d >= 1, new(0) = f(0): members D shifted up one.
// ')' : new(d) = f(d+1) + 1 for d <= i-2: members D shifted down one.
// '?' : new(d) = max(f(d-1), f(d+1) + 1), which steps down at d exactly when d-1 and d
//       are both in D or d is not and d+1 is.
// Any other byte: skip steps only, the row is carried over.
// For ')' and '?' the formulas hold below depth i-2; at depth i-2 the close step from
// depth i-1 gives 1 over the 0 of depth i-1, a step the shifted members miss.
//
// Filled up to word top only, the row is right at every depth below 64 * (top + 1)
// whose three neighbours in prev are right; the words top + 1 and top + 2 are zeroed.
// Each byte kind has its own loop, which the compiler turns into vector operations.
inline __attribute__((always_inline)) void fill_words(const word* prev, word* cur, int i, char c, int top) {
    if (c == '(') {
        cur[0] = prev[0] << 1;
        for (int k = 1; k <= top; ++k) cur[k] = (prev[k] << 1) | (prev[k - 1] >> 63);
    } else if (c == ')') {
        for (int k = 0; k <= top; ++k) cur[k] = (prev[k] >> 1) | (prev[k + 1] << 63);
    } else if (c == '?') {
        word x = prev[0];
        cur[0] = (x & (x << 1)) | (((x >> 1) | (prev[1] << 63)) & ~x);
        for (int k = 1; k <= top; ++k) {
            x = prev[k];
            word up = (x << 1) | (prev[k - 1] >> 63);
            word down = (x >> 1) | (prev[k + 1] << 63);
            cur[k] = (x & up) | (down & ~x);
        }
    } else {
        std::memcpy(cur, prev, static_cast<std::size_t>(top + 1) * sizeof(word));
    }
    cur[top + 1] = 0;
    cur[top + 2] = 0;
    if ((c == ')' || c == '?') && i >= 2 && ((i - 2) >> 6) <= top) cur[(i - 2) >> 6] |= word(1) << ((i - 2) & 63);
}

void fill_row(const word* prev, word* cur, int i, char c, int top) { fill_words(prev, cur, i, c, top); }

void fill_row(const word* prev, word* cur, int i, char c) { fill_row(prev, cur, i, c, i >> 6); }

// A cell is the number of members at or above its depth.
int cell(const word* row, int r, int d) {
    if (d >= r) return 0;
    int k = d >> 6, top = r >> 6;
    int sum = __builtin_popcountll(row[k] >> (d & 63));
    for (++k; k <= top; ++k) sum += __builtin_popcountll(row[k]);
    return sum;
}

}  // namespace dp_rows

namespace {

using dp_rows::word;

// On x86 the row loops are built a second time for processors with AVX2 (four words an
// operation where the baseline has two) and chosen at run time: without -march options,
// the only way to use them and still run on every x86-64. The rows are the same.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__AVX2__)
__attribute__((target("avx2"))) void fill_avx2(const word* prev, word* cur, int i, char c, int top) {
    dp_rows::fill_words(prev, cur, i, c, top);
}
using fill_fn = void (*)(const word*, word*, int, char, int);
fill_fn pick_fill() { return __builtin_cpu_supports("avx2") ? fill_avx2 : static_cast<fill_fn>(dp_rows::fill_row); }
#else
using fill_fn = void (*)(const word*, word*, int, char, int);
fill_fn pick_fill() { return static_cast<fill_fn>(dp_rows::fill_row); }
#endif

bool member(const word* row, int d) { return (row[d >> 6] >> (d & 63)) & 1; }

// Whether the walk, at depth w on arrival at the wildcard s[i-1], makes it ')': when
// cell (i, w) equals cell (i-1, w+1) + 1. Row i comes from row i-1 (f, members D) by
// the '?' step, so below depth i-1 that is f(w+1) + 1 >= f(w-1): always at depth 0 and
// at depth i-2 (where f(w-1) <= 1 and f(w+1) = 0), else exactly when w-1 and w are not
// both in D. At depth i-1 and above both cells are 0 and the wildcard opens. Only two
// bits of row i-1 are read, at depths below i-2.
bool closes(const word* prev, int i, int w) {
    if (w >= i - 1) return false;
    if (w == 0 || w == i - 2) return true;
    return !(member(prev, w - 1) && member(prev, w));
}

}  // namespace

status complete_dp(char* s, std::size_t len) {
    if (len > dp_max_pattern) {
        status st = fail(errc::too_long);
        st.limit = dp_max_pattern;
        return st;
    }
    const int n = static_cast<int>(len);
    const int stride = dp_rows::stride(n);
    int b = 1;
    while (b * b < n) ++b;
    int count = n / b + 1;  // kept rows 0, b, 2b, ...; then one block of b rows

    // Which depths matter. The walk starts at depth 0 after the last byte and moves one
    // depth a byte, so on arrival at row i it is at most n - i deep, and it reads row
    // i-1 at two depths at most that deep. A depth d of row i reaches, through the rows
    // after it, only depths d - (j - i) and above of row j: row i is needed up to depth
    // n - i + 1, and below i - 1 it has members only. The fill computes row i up to
    // word lim(i) >> 6 of that bound, and keeps those words (and the two zeroed above
    // them) of every b-th row. The walk rebuilds a block of rows ending at row r1, where it arrives at
    // depth w, up to depth w + (r1 - j) + 1 of row j only: with few wildcards, or with
    // the depth kept low by the pattern, that is a few words a row.
    auto lim = [n](int i) { return std::min(i, n - i + 1); };
    auto kept_words = [&](int j) { return (lim(j * b) >> 6) + 3; };
    std::size_t kept_total = 0;
    for (int j = 0; j < count; ++j) kept_total += static_cast<std::size_t>(kept_words(j));
    array<word> store;
    std::size_t block_words = static_cast<std::size_t>(b + 1) * stride;
    if (!store.reserve(kept_total + block_words)) return fail(errc::out_of_memory);
    word* kept = store.data();
    auto row = [&](int slot) { return store.data() + kept_total + static_cast<std::size_t>(slot) * stride; };

    const fill_fn fill = pick_fill();
    word* prev = row(0);
    word* cur = row(1);
    std::fill(prev, prev + 3, word(0));
    std::fill(kept, kept + kept_words(0), word(0));
    std::size_t at = static_cast<std::size_t>(kept_words(0));
    for (int i = 1; i <= n; ++i) {
        fill(prev, cur, i, s[i - 1], lim(i) >> 6);
        std::swap(prev, cur);
        if (i % b == 0 && i / b < count) {
            int words = kept_words(i / b);
            std::copy(prev, prev + words, kept + at);
            at += static_cast<std::size_t>(words);
        }
    }

    // A row stored as its step-down depths never increases with depth, so the last
    // row's largest cell is at depth 0: the final depth is 0. Deciding a wildcard in
    // place is safe: the blocks still to be rebuilt lie before it.
    int w = 0;
    for (int j = count - 1; j >= 0; --j) {
        int r0 = j * b, r1 = std::min(r0 + b, n);
        at -= static_cast<std::size_t>(kept_words(j));
        if (r0 >= r1) continue;
        // Rows r0..r1-1 are read; row r0 + t at depths up to need(r0 + t).
        auto need = [&](int r) { return std::min(lim(r), w + (r1 - r) + 1); };
        int words = std::min(kept_words(j), (need(r0) >> 6) + 3);
        std::copy(kept + at, kept + at + words, row(0));
        for (int i = r0 + 1; i < r1; ++i)
            fill(row(i - 1 - r0), row(i - r0), i, s[i - 1], need(i) >> 6);
        for (int i = r1; i > r0; --i) {
            int k = i - 1;
            if (s[k] == '?') {
                if (closes(row(i - 1 - r0), i, w)) {
                    s[k] = ')';
                    ++w;
                } else {
                    s[k] = '(';
                    if (w > 0) --w;
                }
            } else if (s[k] == '(') {
                if (w > 0) --w;
            } else {
                ++w;
            }
        }
    }
    return {};
}

status complete_dp(std::string_view pattern, std::string& out) {
    return detail::complete_copy(pattern, out, dp_max_pattern,
                                 [](char* s, std::size_t n) { return complete_dp(s, n); });
}

}  // namespace cab
