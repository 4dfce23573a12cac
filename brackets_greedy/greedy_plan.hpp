// complete_greedy in pieces, for the program: the pattern is taken piece by piece as it
// is read, and the completion made piece by piece as it is written, so that each piece
// is worked on while the processor still holds it in its cache. Not installed: how
// the program feeds the completer, not what the library promises. Pieces are whole
// multiples of 64 bytes, all but the last. Cost: that of complete_greedy; memory 40
// bytes per 64 pattern bytes, and when it keeps the pattern's other bytes, 64 bytes for
// each 64 that hold one.
#pragma once

#include <cstddef>
#include <cstdint>

#include <cab/array.hpp>
#include <cab/status.hpp>

namespace cab {

class greedy_plan {
public:
    // keeps: take() keeps what complete() needs of the pattern (the masks, and a copy of
    // each 64 bytes that hold a byte other than '(' ')' '?'), so that the pattern's
    // bytes need not stay in memory, and complete() writes the completion into a buffer
    // of the caller's. Else complete() decides the wildcards in place, in the same bytes
    // that were taken. portable: count bits without the popcount instruction, and
    // classify bytes without AVX2, even where the processor has them, as on processors
    // without them (for the tests).
    explicit greedy_plan(bool keeps = false, bool portable = false);

    // Room for a pattern of n bytes, keeping what was taken; false when memory runs out.
    bool reserve(std::size_t n);
    // The next n bytes of the pattern; n a multiple of 64 unless it is the last piece,
    // and at most the room reserved.
    void take(const char* p, std::size_t n);
    // Decides, once every piece has been taken.
    void settle();
    // The next n bytes of the completion, in pieces of the same rule: written into p
    // when keeps (after whole()), else decided in place in p, which holds the same
    // bytes that were taken.
    void complete(char* p, std::size_t n);
    // False when take() could not keep a copy it needed for want of memory.
    bool whole() const { return whole_; }

    struct block {
        std::uint64_t o, c, q, f, x;
    };

private:
    array<block> masks_;
    array<char> others_;  // copies of the blocks with other bytes, in order (keeps)
    std::size_t room_ = 0, taken_ = 0, done_ = 0;
    std::size_t copied_ = 0, used_ = 0;  // bytes of others_ written, and read by complete()
    std::size_t wait_ = 0;                // the pass now running: items waiting
    std::size_t opening_ = 0, seen_ = 0;  // leftover wildcards that open, and seen so far
    bool keeps_, hw_;  // hw_: the loops built for the popcount instruction
    bool wide_;        // bytes classified with AVX2 (processors that have it, and hw_)
    bool whole_ = true;
};

}  // namespace cab
