// The row operations of complete_dp (see brackets_dp.hpp), for the tests and the fuzz
// harness to check one row at a time against the full table. Not installed: the rows
// are how the completer works, not what it promises. Cost: O(n / 64) word operations a
// row.
#pragma once

#include <cstdint>

namespace cab {

// A row as its step-down depths, in words of 64.
namespace dp_rows {
using word = std::uint64_t;
// Words a row of a pattern of n bytes needs.
inline int stride(int n) { return n / 64 + 3; }
// Row i from row i-1 (prev) for the byte c = s[i-1].
void fill_row(const word* prev, word* cur, int i, char c);
// The same up to word top only (top <= i / 64), zeroing words top + 1 and top + 2: row i
// is right at every depth up to d when prev is right up to d + 1, whatever prev holds
// above that (read up to word top + 1).
void fill_row(const word* prev, word* cur, int i, char c, int top);
// Cell (r, d) of row r.
int cell(const word* row, int r, int d);
}  // namespace dp_rows

}  // namespace cab
