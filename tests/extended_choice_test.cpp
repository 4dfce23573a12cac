// The type the crossing search computes in, cab::real, rounds as the x87 unit does with a
// 64-bit significand and has its exponent range, on every machine: the hardware's long
// double where that is the x87 type, the emulation wherever long double is something
// else (binary128 on arm64, s390x and riscv64, a pair of doubles on ppc64el, double on
// armhf), which a choice by the type's size alone would get wrong. A few sums tell the
// formats apart; the cross-built tests run this on each target.
#include "nearest_crossing/extended.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(extended, search_type_is_the_x87_format) {
    const cab::real one = 1;
    const double tie = std::ldexp(1.0, -64), last = std::ldexp(1.0, -63);
    // 1 + 2^-64 is a tie at 64 bits and rounds to even, 1; at 106 or 113 bits it is exact.
    EXPECT_EQ(cab::to_double((one + tie) - one), 0.0);
    // 1 + 2^-63 is exact at 64 bits; at 53 it rounds to 1.
    EXPECT_EQ(cab::to_double((one + last) - one), last);
    // 1 + 3 * 2^-65 rounds up to 1 + 2^-63 at 64 bits.
    EXPECT_EQ(cab::to_double((one + 3 * std::ldexp(1.0, -65)) - one), last);
    // 2^-2000 is a normal x87 value; a pair of doubles or a double has no such value.
    const cab::real small = std::ldexp(1.0, -1000);
    EXPECT_EQ(cab::to_double(one * small * small / small / small), 1.0);
    // 2^2000 is finite too.
    const cab::real large = std::ldexp(1.0, 1000);
    EXPECT_EQ(cab::to_double(one * large * large / large / large), 1.0);
}

}  // namespace
