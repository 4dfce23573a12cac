// The bracket programs' token rules over pieces of input; see <cab/bracket_token.hpp>.
#include <cab/bracket_token.hpp>

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cab {

namespace {

// Every whitespace byte is at most ' ', so most bytes are passed a block at a time: i
// moves past the whole blocks of p[i, n) that hold no byte of at most ' ' (a block of
// 64 bytes with SSE2, else of eight), stopping at the first that holds one or where
// fewer than a block are left.
std::size_t past_high_bytes(const char* p, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    for (; n - i >= 64; i += 64) {
        const __m128i* at = reinterpret_cast<const __m128i*>(p + i);
        __m128i m = _mm_min_epu8(_mm_min_epu8(_mm_loadu_si128(at), _mm_loadu_si128(at + 1)),
                                 _mm_min_epu8(_mm_loadu_si128(at + 2), _mm_loadu_si128(at + 3)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(m, space), m)) != 0) break;
    }
#else
    const std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    for (; n - i >= 8; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, p + i, 8);
        // No false negatives; a false positive only costs the byte loop.
        if (((x - 0x21 * ones) & ~x & highs) != 0) break;
    }
#endif
    return i;
}

}  // namespace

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
    for (;;) {
        i = past_high_bytes(p, i, n);
        // The next bytes one by one, up to where whole blocks can be passed again.
        std::size_t stop = n - i > 64 ? i + 64 : n;
        for (; i < stop; ++i) {
            unsigned char ch = static_cast<unsigned char>(p[i]);
            if (ch <= ' ' && is_space(ch)) {
                done_ = true;
                to = i;
                return;
            }
        }
        if (i == n) break;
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
