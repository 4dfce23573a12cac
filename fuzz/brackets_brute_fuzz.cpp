// Fuzz target: cab::complete_brute against the plain enumeration of every mask.
// The input bytes become a pattern (see fuzz::brackets_pattern). The plain enumeration
// costs exponential time in the wildcards, too much for a fast fuzzer, so a pattern with
// more than 10 wildcards but not more than cab::brute_max_masked keeps only its first 10
// (bit 3 of the input byte makes the others '(' or ')'), unless it is short enough for
// the table reference below; patterns beyond the limit stay as they are and take the
// linear path. The reference: the plain enumeration while 2^k evaluations stay cheap,
// else the table reference that decides wildcards from the right (quadratic per
// wildcard), else, on longer patterns, the pair count of the completion against the
// largest count. The invariants (length, only wildcards changed, to '(' or ')')
// always. Cost: at most about 2^16 plain steps.
#include <cstddef>
#include <cstdint>
#include <string>

#include <cab/brackets_brute.hpp>
#include "brackets_brute_naive.hpp"
#include "fuzz_helpers.hpp"

namespace {

const int enumerated = 10;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string pattern = fuzz::brackets_pattern(data, size);
    int k = wildcards_naive(pattern);
    const std::size_t n = pattern.size();
    const bool table = static_cast<std::size_t>(k) * n * (n + 2) <= (std::size_t(1) << 16);
    if (k > enumerated && k <= cab::brute_max_masked && !table) {
        int seen = 0;
        for (std::size_t i = 0; i < pattern.size(); ++i)
            if (pattern[i] == '?' && ++seen > enumerated) pattern[i] = (data[i] & 8) ? ')' : '(';
        k = enumerated;
    }
    std::string got = pattern;
    cab::status s = cab::complete_brute(&got[0], got.size());
    FUZZ_CHECK(s.ok());
    fuzz::check_completion(pattern, got);

    if (k <= enumerated && ((n + 1) << k) <= (std::size_t(1) << 15))
        FUZZ_CHECK(got == brackets_brute_naive(pattern));
    else if (static_cast<std::size_t>(k) * n * (n + 2) <= (std::size_t(1) << 16))
        FUZZ_CHECK(got == smallest_best_by_table(pattern));
    else if (n * (n + 2) <= (std::size_t(1) << 14))
        FUZZ_CHECK(count_pairs_naive(got, 0) == best_pairs_table(pattern));
    return 0;
}
