// The memory image of values, for comparing the extended type with the hardware bit for
// bit: an x87 long double as sign-and-exponent and significand, a double as its 64 bits.
// Used by the extended type's tests and fuzzer; the long double parts need the x87 type.
#pragma once

#include <cstdint>
#include <cstring>

#include "nearest_crossing/extended.hpp"

namespace x87_hardware {

inline std::uint64_t dbits(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}

inline double from_dbits(std::uint64_t b) {
    double d;
    std::memcpy(&d, &b, 8);
    return d;
}

inline long double to_ld(cab::x87_bits b) {
    long double x = 0;
    std::memcpy(&x, &b.m, 8);
    std::memcpy(reinterpret_cast<char*>(&x) + 8, &b.se, 2);
    return x;
}

inline cab::x87_bits bits_of(long double x) {
    cab::x87_bits b;
    std::memcpy(&b.m, &x, 8);
    std::memcpy(&b.se, reinterpret_cast<const char*>(&x) + 8, 2);
    return b;
}

}  // namespace x87_hardware
