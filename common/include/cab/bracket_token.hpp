// The token rules of the bracket programs: leading whitespace (space, \t, \n, \v, \f,
// \r; no other byte) is skipped, and the token runs to the next whitespace byte or the
// end of the input. Every other byte, zero and 128-255 included, belongs to it. The
// scanner takes the input in pieces of any size, so a reader can hand it each block as
// it arrives and stop reading once the token has ended. Cost: one test per 64 bytes
// (with SSE2; elsewhere per eight), and one per byte of the 64 after each block that
// holds a byte of at most ' '.
#pragma once

#include <cstddef>

namespace cab {

inline bool is_space(unsigned char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

class token_scanner {
public:
    // Scans the next piece of input, p[0, n). On return [from, to) is the part of the
    // piece that belongs to the token (empty when none does). Once done() is true the
    // token has ended and further pieces are not part of it.
    void scan(const char* p, std::size_t n, std::size_t& from, std::size_t& to);

    bool started() const { return started_; }
    bool done() const { return done_; }

private:
    bool started_ = false;
    bool done_ = false;
};

// The first token of a whole input held in memory: [from, to) of data.
void first_token(const char* data, std::size_t n, std::size_t& from, std::size_t& to);

// The pattern of brackets_dp and brackets_greedy: the token up to its first zero byte.
std::size_t pattern_length(const char* token, std::size_t n);

}  // namespace cab
