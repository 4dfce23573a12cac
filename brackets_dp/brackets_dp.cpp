// Bracket completion by a table over prefix length and depth; see brackets_dp.hpp.
#include <cab/brackets_dp.hpp>
#include "brackets_dp/dp_rows.hpp"

#include <algorithm>

#include <cab/array.hpp>

namespace cab {

namespace dp_rows {

// For r >= 1, cell (r, d) is 0 for every d >= r-1: depth r-1 could only take a close
// step from depth r, which the fill never reads, and opens and skips carry only zeros
// into it. So row r has members only at depths 0..r-2. It occupies words 0..r/64 + 2,
// the words past its members being zero, so that reading one word beyond row i's last
// word in prev is safe.
//
// With f the cells of row i-1 and D its members:
// '(' : new(d) = f(d-1) for d >= 1, new(0) = f(0): members D shifted up one.
// ')' : new(d) = f(d+1) + 1 for d <= i-2: members D shifted down one.
// '?' : new(d) = max(f(d-1), f(d+1) + 1), which steps down at d exactly when d-1 and d
//       are both in D or d is not and d+1 is.
// Any other byte: skip steps only, the row is carried over.
// For ')' and '?' the formulas hold below depth i-2; at depth i-2 the close step from
// depth i-1 gives 1 over the 0 of depth i-1, a step the shifted members miss.
void fill_row(const word* prev, word* cur, int i, char c) {
    int top = i >> 6;
    for (int k = 0; k <= top; ++k) {
        word x = prev[k];
        word up = (x << 1) | (k > 0 ? prev[k - 1] >> 63 : 0);
        word down = (x >> 1) | (prev[k + 1] << 63);
        if (c == '(')
            cur[k] = up;
        else if (c == ')')
            cur[k] = down;
        else if (c == '?')
            cur[k] = (x & up) | (down & ~x);
        else
            cur[k] = x;
    }
    cur[top + 1] = 0;
    cur[top + 2] = 0;
    if ((c == ')' || c == '?') && i >= 2) cur[(i - 2) >> 6] |= word(1) << ((i - 2) & 63);
}

// A cell is the number of members at or above its depth.
int cell(const word* row, int r, int d) {
    if (d >= r) return 0;
    int k = d >> 6, top = r >> 6;
    int sum = __builtin_popcountll(row[k] >> (d & 63));
    for (++k; k <= top; ++k) sum += __builtin_popcountll(row[k]);
    return sum;
}

}  // namespace dp_rows

status complete_dp(char* s, std::size_t len) {
    using dp_rows::word;
    if (len > dp_max_pattern) {
        status st = fail(errc::too_long);
        st.limit = dp_max_pattern;
        return st;
    }
    const int n = static_cast<int>(len);
    const int stride = dp_rows::stride(n);
    int b = 1;
    while (b * b < n) ++b;
    int count = n / b + 1;  // kept rows 0, b, 2b, ...; then one block of b + 1 rows
    array<word> store;
    std::size_t words = static_cast<std::size_t>(count + b + 1) * stride;
    if (!store.reserve(words)) return fail(errc::out_of_memory);
    std::fill(store.data(), store.data() + words, word(0));
    auto kept = [&](int j) { return store.data() + static_cast<std::size_t>(j) * stride; };
    auto row = [&](int slot) { return store.data() + static_cast<std::size_t>(count + slot) * stride; };

    for (int i = 1; i <= n; ++i) {
        dp_rows::fill_row(row((i - 1) & 1), row(i & 1), i, s[i - 1]);
        if (i % b == 0) std::copy(row(i & 1), row(i & 1) + (i >> 6) + 3, kept(i / b));
    }

    // A row stored as its step-down depths never increases with depth, so the last
    // row's largest cell is at depth 0: the final depth is 0. Deciding a wildcard in
    // place is safe: the blocks still to be rebuilt lie before it.
    int w = 0;
    for (int j = n / b; j >= 0; --j) {
        int r0 = j * b, r1 = std::min(r0 + b, n);
        if (r0 == r1) continue;
        std::copy(kept(j), kept(j) + (r0 >> 6) + 3, row(0));
        for (int i = r0 + 1; i <= r1; ++i) dp_rows::fill_row(row(i - 1 - r0), row(i - r0), i, s[i - 1]);
        for (int i = r1; i > r0; --i) {
            int k = i - 1;
            if (s[k] == '?') {
                if (dp_rows::cell(row(i - r0), i, w) == dp_rows::cell(row(i - 1 - r0), i - 1, w + 1) + 1) {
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

}  // namespace cab
