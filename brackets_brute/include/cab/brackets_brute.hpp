// Exhaustive bracket completion: the completion of the smallest wildcard mask with the
// largest matched pair count. The k wildcards '?' are numbered from the left; in a mask,
// an unbounded binary number, bit j set makes wildcard j a ')' and clear a '('. Matching
// scans left to right: '(' opens, ')' closes a pair when one is open; other bytes take
// no part.
//
// Limits: none on the length or the number of wildcards but memory. Cost: up to
// brute_max_masked wildcards the masks are searched depth first in increasing order,
// wildcard k - 1 decided first, a subtree skipped when the most pairs its masks can
// reach, known exactly in O(k), is below the most of any completion: at most 2k such
// bounds, O(n + k^2) time in all, and memory a few arrays of k + 1 entries on the stack.
// Beyond, the wildcards are decided one by one from the right by bounds on the closing
// wildcards before and after each split: O(n + k) time, 24 bytes a wildcard.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <cab/status.hpp>

namespace cab {

// The most wildcards whose masks are enumerated.
constexpr int brute_max_masked = 30;

// Decides every '?' of s[0, n) in place. Errors: out_of_memory (s untouched).
status complete_brute(char* s, std::size_t n);

// The same on a string: s completed in place (the common case, no copy).
inline status complete_brute(std::string& s) { return complete_brute(&s[0], s.size()); }

// The completion of pattern into out. Errors as above, and out_of_memory when the copy
// cannot be had (nothing is thrown); on any error out keeps its old value.
status complete_brute(std::string_view pattern, std::string& out);

}  // namespace cab
