// Shared pieces of the fuzz harnesses: a check that stops the run with a message, a
// reader that turns the fuzzer's bytes into small decisions (zeros once they run out,
// so every input decodes), the byte-to-pattern map of the bracket targets and the
// invariants every completion keeps. Header only; each harness includes what it needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <cab/status.hpp>

// abort() rather than __builtin_trap() so that the failed condition is printed first;
// libFuzzer and the replay driver both treat the abort as a finding.
#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

namespace fuzz {

class bytes {
public:
    bytes(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}

    std::size_t left() const { return n_; }
    std::uint8_t u8() {
        if (n_ == 0) return 0;
        --n_;
        return *p_++;
    }
    // Low byte first; the two reads are separate statements because the order in which
    // the operands of | are evaluated is unspecified, and every compiler must decode a
    // corpus file alike.
    std::uint16_t u16() {
        unsigned lo = u8();
        unsigned hi = u8();
        return static_cast<std::uint16_t>(lo | hi << 8);
    }
    std::uint32_t u32() {
        std::uint32_t lo = u16();
        std::uint32_t hi = u16();
        return lo | hi << 16;
    }
    // Any 32-bit value, through the unsigned one so that no conversion is implementation
    // defined.
    std::int32_t i32() {
        std::uint32_t u = u32();
        return u <= 0x7fffffffu ? static_cast<std::int32_t>(u) : -static_cast<std::int32_t>(~u) - 1;
    }

private:
    const std::uint8_t* p_;
    std::size_t n_;
};

// A small deterministic generator for piece and chunk sizes (xorshift64*).
class rng {
public:
    explicit rng(std::uint64_t seed) : s_(seed * 0x9e3779b97f4a7c15ull + 1) {}
    std::uint64_t next() {
        s_ ^= s_ >> 12;
        s_ ^= s_ << 25;
        s_ ^= s_ >> 27;
        return s_ * 0x2545f4914f6cdd1dull;
    }
    // Uniform enough in [0, bound) for sizes; bound > 0.
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }

private:
    std::uint64_t s_;
};

// The bracket pattern of a fuzz input: '(' ')' '?' stay as they are, so that corpus
// files stay readable; any other byte becomes '(' ')' or '?' by its low three bits,
// except that one value in eight is kept as the byte itself (no bracket byte has low
// bits 110), which brings in zero, whitespace and high bytes, carried through unchanged.
inline std::string brackets_pattern(const std::uint8_t* data, std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        unsigned char c = data[i];
        if (c != '(' && c != ')' && c != '?') {
            switch (c & 7) {
                case 0: case 1: c = '('; break;
                case 2: case 3: c = ')'; break;
                case 6: break;
                default: c = '?'; break;
            }
        }
        s[i] = static_cast<char>(c);
    }
    return s;
}

// A completion keeps the length, changes only wildcards and makes each '(' or ')'.
inline void check_completion(const std::string& pattern, const std::string& got) {
    FUZZ_CHECK(got.size() == pattern.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (pattern[i] == '?')
            FUZZ_CHECK(got[i] == '(' || got[i] == ')');
        else
            FUZZ_CHECK(got[i] == pattern[i]);
    }
}

// Completes a copy of pattern into got with complete, which takes patterns of up to
// limit bytes. A longer one must be refused as too_long and left as it was: false. Any
// other must be completed, keeping the invariants above: true.
inline bool completes(const std::string& pattern, std::string& got, cab::status (*complete)(char*, std::size_t),
                      std::size_t limit) {
    got = pattern;
    cab::status s = complete(&got[0], got.size());
    if (pattern.size() > limit) {
        FUZZ_CHECK(s.code == cab::errc::too_long);
        FUZZ_CHECK(got == pattern);
        return false;
    }
    FUZZ_CHECK(s.ok());
    check_completion(pattern, got);
    return true;
}

}  // namespace fuzz
