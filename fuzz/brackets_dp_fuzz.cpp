// Fuzz target: cab::complete_dp against the plain full-table version, and the library's
// row operations against that table cell by cell. The input bytes become a pattern (see
// fuzz::brackets_pattern). The plain table has (n+1)^2 cells, so patterns are bounded
// (-max_len=128 in fuzz/run); longer ones, as a
// replayed file may hold, get only the invariants, and the rows are compared cell by
// cell only up to 96 bytes. Cost: a few (n+1)^2 steps per input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <cab/brackets_dp.hpp>
#include "brackets_dp/dp_rows.hpp"
#include "brackets_dp_naive.hpp"
#include "fuzz_helpers.hpp"

namespace {

const std::size_t plain_max = 300, rows_max = 96;

// Rows 1..n rebuilt from the zero row by fill_row, each cell read back by cell(); and
// rows filled only to the words of depth n - i + 1, as complete_dp fills them past the
// middle, member by member up to that depth.
void check_rows(const std::string& s, const dp_table& t) {
    namespace rows = cab::dp_rows;
    const int n = static_cast<int>(s.size());
    const std::size_t stride = static_cast<std::size_t>(rows::stride(n));
    std::vector<rows::word> prev(stride), cur(stride), cut_prev(stride), cut(stride);
    for (int i = 1; i <= n; ++i) {
        char c = s[static_cast<std::size_t>(i) - 1];
        rows::fill_row(prev.data(), cur.data(), i, c);
        for (int d = 0; d <= n; ++d)
            FUZZ_CHECK(rows::cell(cur.data(), i, d) == t[static_cast<std::size_t>(i)][static_cast<std::size_t>(d)]);
        int bound = i < n - i + 1 ? i : n - i + 1;
        rows::fill_row(cut_prev.data(), cut.data(), i, c, bound >> 6);
        for (int d = 0; d <= bound; ++d)
            FUZZ_CHECK(((cur[static_cast<std::size_t>(d >> 6)] ^ cut[static_cast<std::size_t>(d >> 6)]) >> (d & 63) & 1) == 0);
        prev.swap(cur);
        cut_prev.swap(cut);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string pattern = fuzz::brackets_pattern(data, size);
    std::string got;
    if (!fuzz::completes(pattern, got, cab::complete_dp, cab::dp_max_pattern)) return 0;
    if (pattern.size() <= plain_max) {
        dp_table t = dp_fill_naive(pattern);
        FUZZ_CHECK(got == dp_walk_naive(pattern, t, dp_final_depth_naive(t)));
        if (pattern.size() <= rows_max) check_rows(pattern, t);
    }
    return 0;
}
