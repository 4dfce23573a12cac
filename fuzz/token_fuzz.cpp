// Fuzz target: cab::token_scanner fed the input in pieces of random size (zero
// included) against a plain reading of the first token of the whole input, piece by
// piece: which part of each piece belongs to the token, started() and done() after
// it. Then cab::first_token and cab::pattern_length against the same reading.
// The first input byte seeds the piece sizes; the rest is the input. Cost: linear.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_helpers.hpp"
#include <cab/bracket_token.hpp>

namespace {

// The six whitespace bytes, written out.
bool plain_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t seed = data[0];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t n = text.size();

    // The plain reading: skip whitespace, then the token runs to the next whitespace.
    std::size_t b = 0;
    while (b < n && plain_space(text[b])) ++b;
    std::size_t e = b;
    while (e < n && !plain_space(text[e])) ++e;
    const bool has_token = b < n;

    std::size_t from = 7, to = 7;
    cab::first_token(text.data(), n, from, to);
    if (has_token) {
        FUZZ_CHECK(from == b && to == e);
    } else {
        FUZZ_CHECK(from == to && to <= n);
    }
    for (char c : text) FUZZ_CHECK(cab::is_space(static_cast<unsigned char>(c)) == plain_space(c));

    // The pattern: the token up to its first zero byte.
    std::size_t zero = b;
    while (zero < e && text[zero] != '\0') ++zero;
    FUZZ_CHECK(cab::pattern_length(text.data() + b, e - b) == zero - b);

    // Pieces of 0 to 2^(seed % 8) bytes, until the input is used up and a few more.
    fuzz::rng r(seed);
    const std::size_t most = std::size_t(1) << (seed % 8);
    cab::token_scanner scanner;
    std::string token;
    for (std::size_t off = 0, extra = 0; off < n || extra < 3;) {
        std::size_t len = r.below(most + 1);
        if (len > n - off) len = n - off;
        if (off == n) ++extra;
        scanner.scan(text.data() + off, len, from, to);
        FUZZ_CHECK(from <= to && to <= len);
        const std::size_t end = off + len;
        const std::size_t lo = has_token && b > off ? b : off;
        const std::size_t hi = has_token && e < end ? e : end;
        if (has_token && lo < hi) {
            FUZZ_CHECK(from == lo - off && to == hi - off);
        } else {
            FUZZ_CHECK(from == to);
        }
        token.append(text, off + from, to - from);
        FUZZ_CHECK(scanner.started() == (has_token && b < end));
        FUZZ_CHECK(scanner.done() == (has_token && e < end));
        off = end;
    }
    FUZZ_CHECK(token == text.substr(b, e - b));
    return 0;
}
