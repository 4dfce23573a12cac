// The table completion of brackets_dp written out step by step, as plainly as possible:
// the full table of (n+1)^2 cells made as n+1 copies of a zero row, the fill with its
// open, close and skip steps, the final depth and the backward walk. The tests compare
// brackets_dp with it; bench/ times brackets_dp against it.
//
// Every function takes any pattern: one longer than INT_MAX / 2 bytes, whose walk depths
// might not fit an int, is refused with std::length_error, and a table that does not fit in
// memory ends in std::bad_alloc (29,999 bytes need 3.6 GB).
#pragma once

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

using dp_table = std::vector<std::vector<int>>;

inline void dp_check_length_naive(const std::string& s) {
    if (s.size() > static_cast<std::size_t>(INT_MAX / 2))
        throw std::length_error("brackets_dp_naive: pattern longer than INT_MAX / 2 bytes");
}

// Rows 0..n, each of n+1 cells; row i stands for the first i bytes of the pattern.
inline dp_table dp_fill_naive(const std::string& s) {
    dp_check_length_naive(s);
    int n = static_cast<int>(s.size());
    std::vector<int> row(static_cast<size_t>(n) + 1, 0);
    dp_table t(static_cast<size_t>(n) + 1, row);
    t[0][0] = 0;
    for (int i = 1; i <= n; ++i) {
        char c = s[i - 1];
        for (int d = 0; d <= i - 1; ++d) {
            int v = t[i - 1][d];
            if (c == '(' || c == '?') t[i][d + 1] = std::max(t[i][d + 1], v);
            if ((c == ')' || c == '?') && d >= 1) t[i][d - 1] = std::max(t[i][d - 1], v + 1);
            t[i][d] = std::max(t[i][d], v);
        }
    }
    return t;
}

// The smallest depth whose cell in the last row holds that row's largest value.
inline int dp_final_depth_naive(const dp_table& t) {
    if (t.empty() || t.back().size() > static_cast<std::size_t>(INT_MAX))
        throw std::out_of_range("brackets_dp_naive: no last row to start the walk from");
    const std::vector<int>& last = t.back();
    int kept = 0;
    for (int d = 0; d < static_cast<int>(last.size()); ++d)
        if (last[d] > last[kept]) kept = d;
    return kept;
}

// The walk from the last byte to the first; returns the completion in pattern order.
// Cells are read with at() so that a walk leaving the table throws instead of reading
// past it. When depths is given, it receives the walk depth on arrival at each position,
// the last position first. The table must have a row per prefix of s and w be a depth
// of the last row (0..n), else std::out_of_range.
inline std::string dp_walk_naive(const std::string& s, const dp_table& t, int w,
                                 std::vector<int>* depths = nullptr) {
    dp_check_length_naive(s);
    int n = static_cast<int>(s.size());
    if (t.size() != s.size() + 1 || w < 0 || w > n)
        throw std::out_of_range("brackets_dp_naive: the walk starts outside the table");
    std::vector<char> result;
    for (int k = n - 1; k >= 0; --k) {
        if (depths) depths->push_back(w);
        int i = k + 1;
        char c = s[k];
        if (c == '?') {
            if (t.at(i).at(w) == t.at(i - 1).at(w + 1) + 1) {
                result.push_back(')');
                ++w;
            } else {
                result.push_back('(');
                if (w != 0) --w;
            }
        } else if (c == '(') {
            result.push_back('(');
            if (w != 0) --w;
        } else {
            result.push_back(c);
            ++w;
        }
    }
    return std::string(result.rbegin(), result.rend());
}

inline std::string brackets_dp_naive(const std::string& s) {
    dp_table t = dp_fill_naive(s);
    return dp_walk_naive(s, t, dp_final_depth_naive(t));
}
