// Fuzz target: cab::complete_greedy against the plain transcription of its passes, on
// the pattern the input bytes map to (see fuzz::brackets_pattern). Both sides are
// linear, so every input is compared in full. Cost: a few passes over the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include <cab/brackets_greedy.hpp>
#include "brackets_greedy_naive.hpp"
#include "fuzz_helpers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string pattern = fuzz::brackets_pattern(data, size);
    std::string got;
    if (!fuzz::completes(pattern, got, cab::complete_greedy, cab::greedy_max_pattern)) return 0;
    FUZZ_CHECK(got == brackets_greedy_naive(pattern));
    return 0;
}
