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
#include <string>
#include <string_view>

#include <cab/status.hpp>

namespace cab {

constexpr std::size_t greedy_max_pattern = 5999999;

// Decides every '?' of s[0, n) in place. Errors: too_long (limit: the most bytes), out_of_memory
// (s untouched).
status complete_greedy(char* s, std::size_t n);

// The same on a string: s completed in place (the common case, no copy).
inline status complete_greedy(std::string& s) { return complete_greedy(&s[0], s.size()); }

// The completion of pattern into out. Errors as above, and out_of_memory when the copy
// cannot be had (nothing is thrown); on any error out keeps its old value.
status complete_greedy(std::string_view pattern, std::string& out);

}  // namespace cab
