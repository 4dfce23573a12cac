// Fuzz target: cab::complete_greedy against the plain transcription of its passes, on
// the pattern the input bytes map to (see fuzz::brackets_pattern); then the same
// completer in pieces of whole multiples of 64 bytes (sizes drawn from the input's
// length): as the program drives it, keeping what it needs and writing the completion
// elsewhere, with the popcount instruction where the processor has it; and deciding in
// place, counting bits without it. Both sides are linear, so every
// input is compared in full. Cost: a few passes over the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include <cab/brackets_greedy.hpp>
#include "brackets_greedy/greedy_plan.hpp"
#include "brackets_greedy_naive.hpp"
#include "fuzz_helpers.hpp"

namespace {

std::string in_pieces(const std::string& pattern, bool keeps, bool portable) {
    cab::greedy_plan plan(keeps, portable);
    std::string s = pattern;
    fuzz::rng take_sizes(s.size()), complete_sizes(s.size() + 1);
    for (std::size_t at = 0; at < s.size();) {
        std::size_t n = 64 * take_sizes.below(4);
        if (n > s.size() - at) n = s.size() - at;
        FUZZ_CHECK(plan.reserve(at + n));
        plan.take(s.data() + at, n);
        at += n;
    }
    FUZZ_CHECK(plan.whole());
    plan.settle();
    if (keeps) s.assign(s.size(), '#');  // kept: the completion comes from what was kept
    for (std::size_t at = 0; at < s.size();) {
        std::size_t n = 64 * complete_sizes.below(4);
        if (n > s.size() - at) n = s.size() - at;
        plan.complete(&s[at], n);
        at += n;
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string pattern = fuzz::brackets_pattern(data, size);
    std::string got;
    if (!fuzz::completes(pattern, got, cab::complete_greedy, cab::greedy_max_pattern)) return 0;
    FUZZ_CHECK(got == brackets_greedy_naive(pattern));
    FUZZ_CHECK(in_pieces(pattern, true, false) == got);
    FUZZ_CHECK(in_pieces(pattern, false, true) == got);
    return 0;
}
