// Greedy bracket completion. Forward pass: each ')' pairs with the nearest waiting '?'
// to its left, or, when no '?' waits, the nearest waiting '('; a '?' paired so opens.
// Backward pass: each '(' still unpaired, from the right, takes the nearest undecided
// '?' to its right, which closes. Final split: of the '?' left over, the rightmost half
// (rounded down) close, the rest open. Bytes other than '(', ')' and '?' take no part.
//
// Limits: patterns of at most greedy_max_pattern bytes. Cost: linear time, a few word
// operations per 64 bytes where the pairs are far apart and a few per bracket where
// they are near; memory 40 bytes per 64 pattern bytes.
#pragma once

#include <cstddef>

#include <cab/status.hpp>

namespace cab {

constexpr std::size_t greedy_max_pattern = 5999999;

// Decides every '?' of s[0, n) in place. Errors: too_long (limit: the most bytes), out_of_memory
// (s untouched).
status complete_greedy(char* s, std::size_t n);

}  // namespace cab
