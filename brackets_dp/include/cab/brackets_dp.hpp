// Bracket completion by a table over prefix length and open depth. Cell (i, d) is the
// largest value that open, close (+1) and skip steps carry from cell (0, 0) over the
// first i bytes to depth d, where every cell starts at 0, reached or not, row i-1 is read
// only at depths 0..i-1 and row i written only at depths 0..i. A walk from the last byte
// to the first then turns a '?' into ')' exactly when cell (i, w) equals cell (i-1, w+1)
// + 1, and into '(' otherwise; a byte other than '(' and '?' counts like ')' in the walk.
//
// Limits: patterns of at most dp_max_pattern bytes. Cost: every row is non-increasing in
// depth by steps of 0 or 1, so it is kept as the set of depths where it steps down, one
// bit per depth, and follows from the row before with a few word operations per 64
// depths; only the depths that can still reach the walk are computed (below i and
// n - i + 2 in row i). The fill keeps every b-th row (b about the square root of n) and
// the walk rebuilds each block of b rows from its kept row, only as deep as its own
// depth can reach, and reads two bits of a row per wildcard. Time at most n^2 / 128
// word operations, about half that when the walk stays shallow; memory O(n^1.5) bits:
// about 0.9 MB for 29,999 bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <cab/status.hpp>

namespace cab {

constexpr std::size_t dp_max_pattern = 29999;

// Decides every '?' of s[0, n) in place. Errors: too_long (limit: the most bytes), out_of_memory
// (s untouched).
status complete_dp(char* s, std::size_t n);

// The same on a string: s completed in place (the common case, no copy).
inline status complete_dp(std::string& s) { return complete_dp(&s[0], s.size()); }

// The completion of pattern into out. Errors as above, and out_of_memory when the copy
// cannot be had (nothing is thrown); on any error out keeps its old value.
status complete_dp(std::string_view pattern, std::string& out);

}  // namespace cab
