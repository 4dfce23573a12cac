// The bracket programs' token rules over pieces of input; see <cab/bracket_token.hpp>.
#include <cab/bracket_token.hpp>

#include <cstdint>
#include <cstring>

namespace cab {

void token_scanner::scan(const char* p, std::size_t n, std::size_t& from, std::size_t& to) {
    std::size_t i = 0;
    from = to = 0;
    if (done_) return;
    if (!started_) {
        while (i < n && is_space(static_cast<unsigned char>(p[i]))) ++i;
        if (i == n) return;
        started_ = true;
    }
    from = i;
    // Every whitespace byte is at most ' ', so most bytes are passed eight at a time: a
    // word is looked at byte by byte only when one of its bytes is at most ' ' (the
    // test below has no false negatives; a false positive only costs the byte loop).
    const std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, p + i, 8);
        if (((x - 0x21 * ones) & ~x & highs) != 0) break;
    }
    for (; i < n; ++i) {
        unsigned char ch = static_cast<unsigned char>(p[i]);
        if (ch <= ' ' && is_space(ch)) {
            done_ = true;
            break;
        }
    }
    to = i;
}

void first_token(const char* data, std::size_t n, std::size_t& from, std::size_t& to) {
    token_scanner scanner;
    scanner.scan(data, n, from, to);
}

std::size_t pattern_length(const char* token, std::size_t n) {
    const void* zero = n > 0 ? std::memchr(token, 0, n) : nullptr;
    return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - token) : n;
}

}  // namespace cab
