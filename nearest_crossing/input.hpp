// The input of nearest_crossing: "n q", then n line records "a b c", then q query
// records "u v w", all decimal integers separated by any whitespace. A count that is not
// an integer reads as 0, and no later read gets past it; a line record cut short keeps
// 0 for what the input did not supply; a query record cut short is an error, as is a
// number beyond the signed 32-bit range or more than max_lines lines. Cost: linear in
// the input.
#pragma once

#include "integers.hpp"
#include "nearest_crossing.hpp"
#include "status.hpp"

namespace cab {

// The most lines nearest_crossing accepts; a larger count is refused before any line
// is read.
constexpr int max_lines = 1000100;

// The two counts. Errors: out_of_range (line_count or query_count), too_many_lines.
status read_counts(int_reader& in, int& n, int& q);

// Line records 1..n into out[0, n). Errors: out_of_range (line_record K).
status read_lines(int_reader& in, int n, line* out);

// Query record k (from 1). Errors: out_of_range, incomplete (query k).
status read_query(int_reader& in, long long k, line& out);

}  // namespace cab
