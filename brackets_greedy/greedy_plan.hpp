// complete_greedy in pieces, for the program: the pattern is taken piece by piece as it
// is read, and the completion made piece by piece as it is written, so that each piece
// is worked on while the processor still holds it in its cache. Not installed: how
// the program feeds the completer, not what the library promises. Pieces are whole
// multiples of 64 bytes, all but the last. Cost: that of complete_greedy; memory 32
// bytes per 64 pattern bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include <cab/array.hpp>
#include <cab/status.hpp>

namespace cab {

class greedy_plan {
public:
    // portable: count bits without the popcount instruction even where the processor
    // has it, as on processors without it (for the tests).
    explicit greedy_plan(bool portable = false);

    // Room for a pattern of n bytes, keeping what was taken; false when memory runs out.
    bool reserve(std::size_t n);
    // The next n bytes of the pattern; n a multiple of 64 unless it is the last piece,
    // and at most the room reserved.
    void take(const char* p, std::size_t n);
    // Decides, once every piece has been taken.
    void settle();
    // Writes the decided wildcards into the next n bytes of the pattern, the same bytes
    // that were taken, in the same pieces or others of the same rule.
    void complete(char* p, std::size_t n);

    struct block {
        std::uint64_t o, c, q, f;
    };

private:
    array<block> masks_;
    std::size_t taken_ = 0, done_ = 0;
    std::size_t wait_ = 0;              // the pass now running: items waiting
    std::size_t opening_ = 0, seen_ = 0;  // leftover wildcards that open, and seen so far
    bool hw_;  // the loops built for the popcount instruction
};

}  // namespace cab
