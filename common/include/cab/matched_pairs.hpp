// matched_pairs: the matched pair count of a bracket string, the measure by which the
// three completers' results are compared. Scanning left to right, '(' opens, ')' closes
// a pair while one is open, and every other byte (')' with none open included) changes
// nothing; the count is half the length of the longest balanced subsequence. Cost: one
// pass, a few operations per byte, no allocation.
#pragma once

#include <cstddef>
#include <string_view>

namespace cab {

// The matched pair count of s[0, n). '?' and every other byte take no part: count a
// completion, not a pattern.
std::size_t matched_pairs(const char* s, std::size_t n);

inline std::size_t matched_pairs(std::string_view s) { return matched_pairs(s.data(), s.size()); }

}  // namespace cab
