// wide_test: cab::detail::wide_u128, the two-halves 128-bit integer of cab::ext where the
// compiler has no unsigned __int128, against unsigned __int128, bit for bit.
//
// Every operation ext uses (conversions, + - and negation, & | ^, shifts by every count
// from 0 to 127, the six comparisons, the 64x64->128-bit product, division by a 64-bit
// divisor with a 64-bit quotient and with any quotient, the compound assignments) and
// the portable count of leading zeros, on seeded random operands of every shape: zero,
// one, all ones, single bits, values next to 2^64 and 2^127, sparse and dense bits, and
// the operands ext itself makes (normalised significands, dividends scaled by 2^63 or
// 2^64, square roots' radicands and estimates). Quotients next to 2^64 and, for the
// general division, up to 2^65 and beyond are constructed. Needs unsigned __int128 as the
// reference (GCC or Clang on a 64-bit target); elsewhere the suite is skipped.
// Cost: some ten million operations, well under a second in an optimised build.

#include "nearest_crossing/extended.hpp"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <type_traits>

#ifdef __SIZEOF_INT128__

namespace {

using cab::detail::wide_u128;
using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;

u128 native(wide_u128 w) { return (static_cast<u128>(w.hi()) << 64) | w.lo(); }
wide_u128 halves(u128 x) { return wide_u128(static_cast<u64>(x >> 64), static_cast<u64>(x)); }
// As the type ext uses: the built-in one, or the halves under CAB_PORTABLE_U128.
#if CAB_NATIVE_U128
cab::detail::u128 alias(u128 x) { return x; }
u128 native(u128 x) { return x; }
#else
cab::detail::u128 alias(u128 x) { return halves(x); }
#endif

std::string show(u128 x) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "0x%016" PRIx64 "_%016" PRIx64, static_cast<u64>(x >> 64), static_cast<u64>(x));
    return buf;
}

// Both results of one operation, equal as 128-bit integers; the first difference ends the
// test.
#define SAME(w, n, what) \
    ASSERT_TRUE(native(w) == (n)) << show(native(w)) << " != " << show(n) << ": " << what

class source {
public:
    explicit source(u64 seed) : rng_(seed) {}
    u64 bits() { return rng_(); }
    u64 below(u64 n) { return rng_() % n; }

    // A 64-bit half of some shape.
    u64 half() {
        switch (below(12)) {
        case 0: return 0;
        case 1: return 1;
        case 2: return ~u64(0);
        case 3: return u64(1) << below(64);
        case 4: return (u64(1) << below(64)) - 1;
        case 5: return ~u64(0) - below(4);
        case 6: return (u64(1) << 63) + below(4);
        case 7: return bits() & bits() & bits();  // sparse
        case 8: return bits() | bits() | bits();  // dense
        case 9: return bits() >> below(64);
        default: return bits();
        }
    }

    // A 128-bit value of some shape, as ext and the edges make them.
    u128 wide() {
        switch (below(10)) {
        case 0: return static_cast<u128>(half());  // fits 64 bits
        case 1: return (static_cast<u128>(1) << 64) - below(3) + below(3);  // next to 2^64
        case 2: return (static_cast<u128>(1) << 127) - below(3) + below(3);  // next to 2^127
        case 3: return ~static_cast<u128>(0) - below(3);
        case 4: return static_cast<u128>(significand()) * significand();  // a product ext makes
        case 5: return static_cast<u128>(significand()) << (63 + below(2));  // a dividend, a radicand
        default: return (static_cast<u128>(half()) << 64) | half();
        }
    }

    // A normalised significand, top bit set.
    u64 significand() {
        switch (below(6)) {
        case 0: return u64(1) << 63;
        case 1: return ~u64(0);
        case 2: return (u64(1) << 63) | (u64(1) << below(63));
        default: return bits() | (u64(1) << 63);
        }
    }

private:
    std::mt19937_64 rng_;
};

TEST(wide_u128, conversions_and_halves) {
    EXPECT_EQ(wide_u128().hi(), 0u);
    EXPECT_EQ(wide_u128().lo(), 0u);
    source src(1);
    for (int i = 0; i < 100000; ++i) {
        u64 v = src.half();
        wide_u128 w = v;  // implicit, as an integer promotes
        SAME(w, static_cast<u128>(v), "from " << v);
        EXPECT_EQ(static_cast<u64>(w), v);
        u128 n = src.wide();
        wide_u128 h = halves(n);
        SAME(h, n, "halves");
        EXPECT_EQ(static_cast<u64>(h), static_cast<u64>(n));
    }
    // The casts ext writes: from a bool, from 0 and 1 as int.
    SAME(static_cast<wide_u128>(true), static_cast<u128>(true), "bool");
    SAME(static_cast<wide_u128>(false), static_cast<u128>(false), "bool");
    SAME(wide_u128(0), u128(0), "int 0");
    SAME(static_cast<wide_u128>(1), static_cast<u128>(1), "int 1");
    // Signed integers sign-extend, as they do into the built-in type.
    const long long ints[] = {-1, -2, 1, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max()};
    for (long long v : ints) {
        SAME(wide_u128(v), static_cast<u128>(v), "long long " << v);
        SAME(wide_u128(static_cast<int>(v)), static_cast<u128>(static_cast<int>(v)), "int " << static_cast<int>(v));
    }
    // No silent narrowing from the built-in type.
    static_assert(!std::is_convertible<u128, wide_u128>::value, "no conversion from unsigned __int128");
}

TEST(wide_u128, additive_and_bitwise) {
    source src(2);
    for (int i = 0; i < 1000000; ++i) {
        u128 a = src.wide(), b = src.wide();
        wide_u128 x = halves(a), y = halves(b);
        SAME(x + y, a + b, "+ " << show(a) << " " << show(b));
        SAME(x - y, a - b, "- " << show(a) << " " << show(b));
        SAME(-x, -a, "negate " << show(a) << " " << show(b));
        SAME(wide_u128(0) - x, u128(0) - a, "0 - " << show(a) << " " << show(b));
        SAME(x & y, a & b, "& " << show(a) << " " << show(b));
        SAME(x | y, a | b, "| " << show(a) << " " << show(b));
        SAME(x ^ y, a ^ b, "^ " << show(a) << " " << show(b));
        // Mixed with a 64-bit operand, which converts.
        u64 c = src.half();
        SAME(x + c, a + c, "+ u64 " << show(a) << " " << show(b));
        SAME(x - c, a - c, "- u64 " << show(a) << " " << show(b));
        SAME(x | c, a | c, "| u64 " << show(a) << " " << show(b));
        // Compound assignments.
        wide_u128 z = x;
        u128 m = a;
        z += y, m += b;
        SAME(z, m, "+= " << show(a) << " " << show(b));
        z -= x, m -= a;
        SAME(z, m, "-= " << show(a) << " " << show(b));
        z ^= x, m ^= a;
        SAME(z, m, "^= " << show(a) << " " << show(b));
        z |= y, m |= b;
        SAME(z, m, "|= " << show(a) << " " << show(b));
        z &= x, m &= a;
        SAME(z, m, "&= " << show(a) << " " << show(b));
        // ext's sticky bit: |= an int 0 or 1.
        int sticky = static_cast<int>(src.below(2));
        z |= sticky, m |= sticky;
        SAME(z, m, "|= int " << show(a) << " " << show(b));
        // ext's conditional negation: (y ^ flip) - flip, flip all zeros or all ones.
        bool neg = src.below(2);
        wide_u128 flip = wide_u128(0) - static_cast<wide_u128>(neg);
        u128 nflip = u128(0) - static_cast<u128>(neg);
        SAME(x + ((y ^ flip) - flip), a + ((b ^ nflip) - nflip), "flip " << neg << " " << show(a) << " " << show(b));
    }
}

TEST(wide_u128, shifts_by_every_count) {
    source src(3);
    for (int i = 0; i < 20000; ++i) {
        u128 a = src.wide();
        wide_u128 x = halves(a);
        for (unsigned n = 0; n < 128; ++n) {
            SAME(x << n, a << n, show(a) << " << " << n);
            SAME(x >> n, a >> n, show(a) << " >> " << n);
            wide_u128 y = x;
            y <<= n;
            SAME(y, a << n, show(a) << " <<= " << n);
            y = x;
            y >>= n;
            SAME(y, a >> n, show(a) << " >>= " << n);
        }
        // Counts as ext passes them: int and std::int32_t.
        int k = static_cast<int>(src.below(128));
        std::int32_t k32 = static_cast<std::int32_t>(src.below(128));
        SAME(x << k, a << k, show(a) << " << int " << k);
        SAME(x >> k32, a >> k32, show(a) << " >> int32 " << k32);
    }
    // ext's masks and halves: 2^n - 1 and 2^(n - 1).
    for (unsigned n = 1; n < 128; ++n) {
        SAME((wide_u128(1) << n) - 1, (u128(1) << n) - 1, "mask " << n);
        SAME(static_cast<wide_u128>(1) << (n - 1), u128(1) << (n - 1), "half " << n);
    }
}

TEST(wide_u128, comparisons) {
    source src(4);
    for (int i = 0; i < 1000000; ++i) {
        u128 a = src.wide(), b;
        switch (src.below(4)) {
        case 0: b = a; break;
        case 1: b = a ^ (static_cast<u128>(1) << src.below(128)); break;  // one bit apart
        case 2: b = (a & ~static_cast<u128>(~u64(0))) | src.half(); break;  // same high half
        default: b = src.wide(); break;
        }
        wide_u128 x = halves(a), y = halves(b);
        EXPECT_EQ(x == y, a == b) << show(a) << " " << show(b);
        EXPECT_EQ(x != y, a != b) << show(a) << " " << show(b);
        EXPECT_EQ(x < y, a < b) << show(a) << " " << show(b);
        EXPECT_EQ(x > y, a > b) << show(a) << " " << show(b);
        EXPECT_EQ(x <= y, a <= b) << show(a) << " " << show(b);
        EXPECT_EQ(x >= y, a >= b) << show(a) << " " << show(b);
        // Against a 64-bit value and 0, as ext writes them.
        u64 c = src.below(2) ? static_cast<u64>(a) : src.half();
        EXPECT_EQ(x == c, a == c) << show(a) << " " << show(b) << " " << c;
        EXPECT_EQ(x > c, a > c) << show(a) << " " << show(b) << " " << c;
        EXPECT_EQ(x <= c, a <= c) << show(a) << " " << show(b) << " " << c;
        EXPECT_EQ(x == 0, a == 0) << show(a) << " " << show(b);
    }
    EXPECT_TRUE(wide_u128(0) == 0);
    EXPECT_FALSE(wide_u128(1, 0) == 0);
    EXPECT_TRUE(wide_u128(1, 0) > ~u64(0));
    EXPECT_FALSE(wide_u128(0, ~u64(0)) > ~u64(0));
}

TEST(wide_u128, product) {
    source src(5);
    for (int i = 0; i < 1000000; ++i) {
        u64 a = src.below(2) ? src.significand() : src.half(), b = src.below(2) ? src.significand() : src.half();
        SAME(wide_u128::mul(a, b), static_cast<u128>(a) * b, a << " * " << b);
        SAME(cab::detail::mul_64x64(a, b), static_cast<u128>(a) * b, a << " * " << b);
    }
    const u64 edges[] = {0, 1, 2, 0xffffffff, u64(1) << 32, (u64(1) << 32) + 1, u64(1) << 63, ~u64(0), ~u64(0) - 1};
    for (u64 a : edges)
        for (u64 b : edges) SAME(wide_u128::mul(a, b), static_cast<u128>(a) * b, a << " * " << b);
}

// A divisor of some shape: normalised as ext's always are, or anything nonzero.
u64 divisor(source& src) {
    switch (src.below(8)) {
    case 0: return 1 + src.below(3);
    case 1: return (u64(1) << 32) - 1 + src.below(3);
    case 2: return u64(1) << src.below(64);
    case 3: return src.half() | 1;
    case 4: return (src.bits() >> src.below(64)) | 1;
    default: return src.significand();
    }
}

TEST(wide_u128, division_with_a_64_bit_quotient) {
    source src(6);
    for (int i = 0; i < 2000000; ++i) {
        u64 d = divisor(src);
        u64 hi, lo = src.half();
        switch (src.below(5)) {
        case 0: hi = 0; break;
        case 1: hi = d - 1; break;  // quotients next to 2^64
        case 2: hi = d - 1 - src.below(d < 4 ? d : 4); break;
        default: hi = src.bits() % d; break;
        }
        u128 x = (static_cast<u128>(hi) << 64) | lo;
        u64 want = static_cast<u64>(x / d);
        ASSERT_EQ(cab::detail::div_fits64(wide_u128(hi, lo), d), want) << show(x) << " / " << d;
    }
    // ext's own divisions: a significand scaled by 2^63 or 2^64 by a larger or smaller one.
    for (int i = 0; i < 1000000; ++i) {
        u64 a = src.significand(), b = src.significand();
        unsigned below = a < b;
        u128 x = static_cast<u128>(a) << (63 + below);
        ASSERT_EQ(cab::detail::div_fits64(halves(x), b), static_cast<u64>(x / b)) << show(x) << " / " << b;
        ASSERT_EQ(cab::detail::div_fits64(alias(x), b), static_cast<u64>(x / b)) << show(x) << " / " << b;
    }
    // The largest quotient, and the exact ones.
    const u64 ds[] = {1, 3, 0xffffffff, u64(1) << 32, u64(1) << 63, (u64(1) << 63) + 1, ~u64(0)};
    for (u64 d : ds) {
        u128 x = static_cast<u128>(d) * ~u64(0) + (d - 1);  // quotient 2^64 - 1, remainder d - 1
        EXPECT_EQ(cab::detail::div_fits64(halves(x), d), ~u64(0)) << d;
        EXPECT_EQ(cab::detail::div_fits64(halves(x - (d - 1)), d), ~u64(0)) << d;
        EXPECT_EQ(cab::detail::div_fits64(halves(x - d), d), ~u64(0) - 1) << d;
    }
}

TEST(wide_u128, division_with_any_quotient) {
    source src(7);
    for (int i = 0; i < 2000000; ++i) {
        u64 d = divisor(src);
        u128 x = src.wide();
        SAME(halves(x) / d, x / d, show(x) << " / " << d);
    }
    // isqrt's x / r: x in [2^126, 2^128), r in [2^63, 2^64), quotients up to 2^65.
    for (int i = 0; i < 1000000; ++i) {
        u128 x = (static_cast<u128>(src.bits() | (u64(1) << 62)) << 64) | src.bits();
        if (src.below(4) == 0) x = ~static_cast<u128>(0) - src.below(1000);
        u64 r = src.below(4) == 0 ? (u64(1) << 63) + src.below(1000) : src.significand();
        SAME(halves(x) / r, x / r, show(x) << " / " << r);
        // The Newton step itself.
        SAME((wide_u128(r) + halves(x) / r) >> 1, (static_cast<u128>(r) + x / r) >> 1, show(x) << " " << r);
    }
    // Quotients at and next to 2^64 and 2^65, exact or with the largest remainder.
    const u64 ds[] = {1, 2, 3, u64(1) << 62, u64(1) << 63, (u64(1) << 63) + 1, ~u64(0)};
    const u128 one = 1;
    const u128 qs[] = {(one << 64) - 1, one << 64, (one << 64) + 1, (one << 65) - 1, one << 65, (one << 65) + 1};
    for (u64 d : ds) {
        for (u128 q : qs) {
            for (u64 rem : {u64(0), d - 1}) {
                if (q > (~static_cast<u128>(0) - rem) / d) continue;  // q * d + rem overflows
                u128 x = q * d + rem;
                SAME(halves(x) / d, q, show(x) << " / " << d);
            }
        }
    }
    SAME(wide_u128(~u64(0), ~u64(0)) / (u64(1) << 63), (~static_cast<u128>(0)) / (u64(1) << 63), "max / 2^63");
    SAME(wide_u128(~u64(0), ~u64(0)) / 1, ~static_cast<u128>(0), "max / 1");
}

TEST(wide_u128, leading_zeros) {
    using cab::detail::clz64;
    using cab::detail::clz64_portable;
    for (int k = 0; k < 64; ++k) {
        u64 v = u64(1) << k;
        EXPECT_EQ(clz64_portable(v), 63 - k) << k;
        EXPECT_EQ(clz64_portable(v | (v - 1)), 63 - k) << k;
        EXPECT_EQ(clz64(v), 63 - k) << k;
    }
    source src(8);
    for (int i = 0; i < 1000000; ++i) {
        u64 v = src.below(2) ? src.half() : src.bits() >> src.below(64);
        if (v == 0) continue;
        EXPECT_EQ(clz64_portable(v), __builtin_clzll(v)) << v;
        EXPECT_EQ(clz64(v), __builtin_clzll(v)) << v;
    }
    static_assert(clz64_portable(1) == 63 && clz64_portable(~u64(0)) == 0, "usable in constant expressions");
}

// The alias ext uses is the built-in type here unless CAB_PORTABLE_U128 asks for the halves.
TEST(wide_u128, alias) {
#if CAB_NATIVE_U128
    EXPECT_TRUE((std::is_same<cab::detail::u128, u128>::value));
#else
    EXPECT_TRUE((std::is_same<cab::detail::u128, wide_u128>::value));
#endif
}

}  // namespace

#else

TEST(wide_u128, needs_unsigned_int128) { GTEST_SKIP() << "no unsigned __int128 to compare with"; }

#endif
