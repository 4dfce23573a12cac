// The bracket programs' token rules over pieces of input; see <cab/bracket_token.hpp>.
#include <cab/bracket_token.hpp>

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
    // Every whitespace byte is at most ' ', so most bytes are passed on one test.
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
