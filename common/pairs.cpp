// The matched pair count; see matched_pairs.hpp. Without branches on the bytes, so that
// a random mix of brackets costs the same as a run of one.
#include <cab/matched_pairs.hpp>

namespace cab {

std::size_t matched_pairs(const char* s, std::size_t n) {
    std::size_t open = 0, pairs = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t opens = s[i] == '(';
        const std::size_t closes = (s[i] == ')') & (open != 0);
        open += opens - closes;
        pairs += closes;
    }
    return pairs;
}

}  // namespace cab
