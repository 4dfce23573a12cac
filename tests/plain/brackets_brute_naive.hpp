// The exhaustive completion written out plainly: every mask from 0 to 2^k - 1 in order,
// each one evaluated over the whole pattern, the first with the most pairs kept. Beside
// it, references that do not enumerate: the largest count by a table over the open
// counter, and the smallest best mask found by deciding wildcards from the right.
//
// Every function takes any pattern. Counts are ints, so a pattern longer than INT_MAX
// bytes is refused with std::length_error; the enumeration holds a mask in 64 bits and
// would run for ages long before that, so it refuses more than brute_naive_max_wildcards
// wildcards with std::invalid_argument.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

constexpr int brute_naive_max_wildcards = 30;

inline void brute_naive_check_length(const std::string& s) {
    if (s.size() > static_cast<std::size_t>(INT_MAX))
        throw std::length_error("brackets_brute_naive: pattern longer than INT_MAX bytes");
}

// Matched pairs of the completion that mask chooses; bit j gives wildcard j, set is ')'.
// Wildcards beyond the 64th get bit 0: they open.
inline int count_pairs_naive(const std::string& s, uint64_t mask) {
    brute_naive_check_length(s);
    int open = 0, pairs = 0;
    for (char c : s) {
        if (c == '?') {
            c = (mask & 1) ? ')' : '(';
            mask >>= 1;
        }
        if (c == '(') {
            ++open;
        } else if (c == ')' && open > 0) {
            --open;
            ++pairs;
        }
    }
    return pairs;
}

inline std::string complete_naive(std::string s, uint64_t mask) {
    for (char& c : s) {
        if (c == '?') {
            c = (mask & 1) ? ')' : '(';
            mask >>= 1;
        }
    }
    return s;
}

inline int wildcards_naive(const std::string& s) {
    brute_naive_check_length(s);
    int k = 0;
    for (char c : s) k += c == '?';
    return k;
}

// The smallest mask with the largest count; 2^k evaluations, so keep k small. More than
// brute_naive_max_wildcards wildcards: std::invalid_argument.
inline uint64_t brackets_brute_mask_naive(const std::string& s) {
    int k = wildcards_naive(s);
    if (k > brute_naive_max_wildcards)
        throw std::invalid_argument("brackets_brute_naive: more than 30 wildcards");
    uint64_t masks = uint64_t(1) << k;
    int best = -1;
    uint64_t best_mask = 0;
    for (uint64_t mask = 0; mask < masks; ++mask) {
        int count = count_pairs_naive(s, mask);
        if (count > best) {
            best = count;
            best_mask = mask;
        }
    }
    return best_mask;
}

inline std::string brackets_brute_naive(const std::string& s) {
    return complete_naive(s, brackets_brute_mask_naive(s));
}

// The largest matched pair count over all completions, without enumerating them:
// most[o] is the most pairs any completion of the prefix read so far matches while
// leaving o open (-1: no completion leaves o open).
inline int best_pairs_table(const std::string& s) {
    brute_naive_check_length(s);
    size_t n = s.size();
    std::vector<int> most(n + 2, -1), next(n + 2);
    most[0] = 0;
    for (char c : s) {
        if (c != '(' && c != ')' && c != '?') continue;
        next.assign(n + 2, -1);
        for (size_t o = 0; o <= n; ++o) {
            if (most[o] < 0) continue;
            if (c == '(' || c == '?') next[o + 1] = std::max(next[o + 1], most[o]);
            if (c == ')' || c == '?') {
                if (o > 0)
                    next[o - 1] = std::max(next[o - 1], most[o] + 1);
                else
                    next[0] = std::max(next[0], most[0]);
            }
        }
        most.swap(next);
    }
    int best = 0;
    for (int m : most) best = std::max(best, m);
    return best;
}

// The completion of the smallest best mask for any number of wildcards: the mask's high
// bits belong to the rightmost wildcards, so decide those first, each '(' whenever the
// largest count stays reachable with the decisions made so far.
inline std::string smallest_best_by_table(std::string s) {
    int best = best_pairs_table(s);
    for (size_t i = s.size(); i-- > 0;) {
        if (s[i] != '?') continue;
        s[i] = '(';
        if (best_pairs_table(s) != best) s[i] = ')';
    }
    return s;
}
