// The greedy completion transcribed step by step: a decision array of '0's, three
// growable stacks, a forward pass, a backward pass over every position, the final split.
// The tests compare the library with it; bench/ times the program against it. Positions
// are ints, so a pattern longer than INT_MAX bytes is refused with std::length_error.
#pragma once

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

inline std::string brackets_greedy_naive(const std::string& pattern) {
    if (pattern.size() > static_cast<std::size_t>(INT_MAX))
        throw std::length_error("brackets_greedy_naive: pattern longer than INT_MAX bytes");
    int n = static_cast<int>(pattern.size());
    std::string decision(pattern.size(), '0');
    std::vector<int> open, fwd, bwd;

    for (int i = 0; i < n; ++i) {
        if (pattern[i] == '(') {
            open.push_back(i);
        } else if (pattern[i] == '?') {
            fwd.push_back(i);
        } else if (pattern[i] == ')') {
            if (!fwd.empty()) {
                decision[fwd.back()] = '(';
                decision[i] = ')';
                fwd.pop_back();
            } else if (!open.empty()) {
                decision[open.back()] = '(';
                decision[i] = ')';
                open.pop_back();
            }
        }
    }

    for (int i = n - 1; i >= 0; --i) {
        if (decision[i] != '0') continue;
        if (pattern[i] == '?') {
            bwd.push_back(i);
        } else if (pattern[i] == '(' && !bwd.empty()) {
            decision[bwd.back()] = ')';
            decision[i] = '(';
            bwd.pop_back();
        }
    }

    int c = static_cast<int>(bwd.size());
    for (int k = 0; k < c; ++k) decision[bwd[k]] = k < c / 2 ? ')' : '(';

    std::string out = pattern;
    for (int i = 0; i < n; ++i)
        if (pattern[i] == '?') out[i] = decision[i];
    return out;
}
