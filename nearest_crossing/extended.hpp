// extended.hpp: cab::ext, the x87 80-bit extended type in portable integer code.
//
// cab::ext gives, bit for bit, what x87 evaluation in long double gives on x86 Linux
// (64-bit significand, 15-bit exponent, round to nearest even, precision control at
// 64 bits) for the operations the search uses: conversion from integers (exact up to
// 64 bits) and from double (exact); + - * / of two values, each rounded once; unary
// minus; sqrt, correctly rounded; fabs; the six comparisons (-0 == +0, NaN unordered);
// and to_double, one rounding to nearest even into double, subnormal doubles and
// overflow to infinity included. An int or double operand of a mixed operation is
// converted to ext first, as the x87 loads it. Fused, for the search's determinants:
// mul_int(x, b), a double times an int, and mul_sub(x, b, a, y), x * b - a * y, each
// product and the difference rounded once, as the x87 computes them.
//
// Range: the whole x87 range with IEEE semantics, nothing saturates. Finite values run
// from 2^-16445 (denormals below 2^-16382 keep fewer significant bits, as on the x87) to
// (2 - 2^-63) * 2^16383; larger results round to infinity, smaller ones to a signed zero
// or a denormal. Infinities and signed zeros follow IEEE 754. Invalid operations
// (inf - inf, 0 * inf, 0 / 0, inf / inf, sqrt of a negative) give the x87 default NaN
// (negative, quiet, significand 0xC000000000000000). A NaN operand comes back quieted;
// of two NaN operands the result is the quiet one, else the one with the larger
// significand, else the positive one, which is the x87 rule. Only from_x87 can make a
// signalling NaN; no floating-point exception flags are kept.
//
// Rounding to nearest even adds one to the kept bits when the dropped bits f, as an
// integer whose one half is h, are above one half, or at it with the last kept bit odd:
// f > h - lsb, one comparison. Written as two, compilers made a branch of them,
// which random data mispredicts half the time (a quarter of the search's time).
//
// Cost: a value is unpacked (significand, exponent, sign: 16 bytes) so no operation packs
// or unpacks. + - * are a few integer instructions with one 64x64->128 multiply, signs
// and magnitudes handled by masks rather than branches; / is one 128-by-64 integer
// division; sqrt one such division plus a double estimate; to_double some shifts. Rare
// cases (zeros, infinities, NaN, denormal or overflowing results) leave the inline path
// for out-of-line code. Still, the x87 does each operation in one instruction: the
// search's key computation takes some 20 to 35 times as long (bench/extended_bench).
// mul_sub works on 64-bit words alone (a double's 53-bit significand times a 31-bit int
// is two 64-bit multiplies), branch-free but for rare cases: about half the time of the
// general operations, on two halves or in WebAssembly.
// No long double inside ext, and nothing beyond C++17 needed: the 128-bit integers are
// the compiler's unsigned __int128 where it has one (GCC and Clang on 64-bit targets),
// else detail::wide_u128, two 64-bit halves giving the same bits (32-bit targets, MSVC;
// defining CAB_PORTABLE_U128 forces them, to test them against the hardware). On x86-64
// the halves cost nothing more on + - and to_double, about 1.6 times as much on * and /,
// 1.8 times on sqrt, 1.35 times on the key computation. Leading zeros are counted by
// __builtin_clzll where the compiler has it (GCC, Clang), else by portable code.
//
// cab::real is long double where that is the x87 type (and CAB_PORTABLE_EXTENDED is not
// defined), cab::ext elsewhere; sqrt_ext, fabs_ext, to_double, eps9 (1e-9L) and half
// (0.5L) exist for both, so the search is written once.

#ifndef CAB_EXTENDED_HPP
#define CAB_EXTENDED_HPP

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__GNUC__) || defined(__clang__)
#define CAB_LIKELY(x) __builtin_expect(!!(x), 1)
#define CAB_COLD __attribute__((noinline, cold))
#define CAB_HOT __attribute__((always_inline))
#else
#define CAB_LIKELY(x) (x)
#define CAB_COLD
#define CAB_HOT
#endif

// 1 where long double is the x87 extended type.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__LDBL_MANT_DIG__) && \
    __LDBL_MANT_DIG__ == 64 && __LDBL_MAX_EXP__ == 16384
#define CAB_X87_NATIVE 1
#else
#define CAB_X87_NATIVE 0
#endif

// 1 where ext's 128-bit integers are the compiler's unsigned __int128.
#if defined(__SIZEOF_INT128__) && !defined(CAB_PORTABLE_U128)
#define CAB_NATIVE_U128 1
#else
#define CAB_NATIVE_U128 0
#endif

namespace cab {

namespace detail {

// The number of leading zero bits of x != 0.
constexpr int clz64_portable(std::uint64_t x) {
    int n = 0;
    for (int w = 32; w != 0; w >>= 1) {
        if (!(x >> (64 - w))) {
            n += w;
            x <<= w;
        }
    }
    return n;
}

CAB_HOT constexpr int clz64(std::uint64_t x) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_clzll(x);
#else
    return clz64_portable(x);
#endif
}

// An unsigned 128-bit integer as two 64-bit halves, with what ext does with one: wrapping
// + - and negation, & | ^, shifts by 0 to 127 bits (no more), comparisons, conversion
// from an integer of up to 64 bits (implicit, and sign-extended, as for the built-in
// type) and to the low 64 bits (explicit); the 64x64->128-bit product (mul), and division
// by a 64-bit divisor (nonzero): div_fits64 when the quotient fits 64 bits (high half
// below the divisor), operator/ for any quotient.
class wide_u128 {
public:
    constexpr wide_u128() : hi_(0), lo_(0) {}
    template <class T, typename std::enable_if<std::is_integral<T>::value && sizeof(T) <= sizeof(std::uint64_t),
                                               int>::type = 0>
    constexpr wide_u128(T v)
        : hi_(std::is_signed<T>::value && static_cast<std::int64_t>(v) < 0 ? ~std::uint64_t(0) : 0),
          lo_(static_cast<std::uint64_t>(v)) {}
    constexpr wide_u128(std::uint64_t hi, std::uint64_t lo) : hi_(hi), lo_(lo) {}
    explicit constexpr operator std::uint64_t() const { return lo_; }
    constexpr std::uint64_t hi() const { return hi_; }
    constexpr std::uint64_t lo() const { return lo_; }

    CAB_HOT static wide_u128 mul(std::uint64_t a, std::uint64_t b) {
        // Four 32x32->64-bit products; the middle column cannot overflow 64 bits.
        const std::uint64_t a0 = static_cast<std::uint32_t>(a), a1 = a >> 32;
        const std::uint64_t b0 = static_cast<std::uint32_t>(b), b1 = b >> 32;
        const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        const std::uint64_t mid = (p00 >> 32) + static_cast<std::uint32_t>(p01) + static_cast<std::uint32_t>(p10);
        return wide_u128(p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | static_cast<std::uint32_t>(p00));
    }

    CAB_HOT friend wide_u128 operator+(wide_u128 a, wide_u128 b) {
        const std::uint64_t lo = a.lo_ + b.lo_;
        return wide_u128(a.hi_ + b.hi_ + (lo < a.lo_), lo);
    }
    CAB_HOT friend wide_u128 operator-(wide_u128 a, wide_u128 b) {
        return wide_u128(a.hi_ - b.hi_ - (a.lo_ < b.lo_), a.lo_ - b.lo_);
    }
    CAB_HOT friend wide_u128 operator-(wide_u128 a) { return wide_u128() - a; }
    CAB_HOT friend wide_u128 operator&(wide_u128 a, wide_u128 b) { return wide_u128(a.hi_ & b.hi_, a.lo_ & b.lo_); }
    CAB_HOT friend wide_u128 operator|(wide_u128 a, wide_u128 b) { return wide_u128(a.hi_ | b.hi_, a.lo_ | b.lo_); }
    CAB_HOT friend wide_u128 operator^(wide_u128 a, wide_u128 b) { return wide_u128(a.hi_ ^ b.hi_, a.lo_ ^ b.lo_); }

    // n in [0, 127]; the selects compile to conditional moves, not branches.
    CAB_HOT friend wide_u128 operator<<(wide_u128 x, unsigned n) {
        const unsigned s = n & 63;
        const std::uint64_t lo = x.lo_ << s, hi = (x.hi_ << s) | ((x.lo_ >> 1) >> (63 - s));
        return n & 64 ? wide_u128(lo, 0) : wide_u128(hi, lo);
    }
    CAB_HOT friend wide_u128 operator>>(wide_u128 x, unsigned n) {
        const unsigned s = n & 63;
        const std::uint64_t hi = x.hi_ >> s, lo = (x.lo_ >> s) | ((x.hi_ << 1) << (63 - s));
        return n & 64 ? wide_u128(0, hi) : wide_u128(hi, lo);
    }

    CAB_HOT friend bool operator==(wide_u128 a, wide_u128 b) { return ((a.hi_ ^ b.hi_) | (a.lo_ ^ b.lo_)) == 0; }
    CAB_HOT friend bool operator!=(wide_u128 a, wide_u128 b) { return !(a == b); }
    CAB_HOT friend bool operator<(wide_u128 a, wide_u128 b) {
        return (a.hi_ < b.hi_) | ((a.hi_ == b.hi_) & (a.lo_ < b.lo_));
    }
    CAB_HOT friend bool operator>(wide_u128 a, wide_u128 b) { return b < a; }
    CAB_HOT friend bool operator<=(wide_u128 a, wide_u128 b) { return !(b < a); }
    CAB_HOT friend bool operator>=(wide_u128 a, wide_u128 b) { return !(a < b); }

    wide_u128& operator+=(wide_u128 b) { return *this = *this + b; }
    wide_u128& operator-=(wide_u128 b) { return *this = *this - b; }
    wide_u128& operator&=(wide_u128 b) { return *this = *this & b; }
    wide_u128& operator|=(wide_u128 b) { return *this = *this | b; }
    wide_u128& operator^=(wide_u128 b) { return *this = *this ^ b; }
    wide_u128& operator<<=(unsigned n) { return *this = *this << n; }
    wide_u128& operator>>=(unsigned n) { return *this = *this >> n; }

private:
    std::uint64_t hi_, lo_;
};

// x / d for x.hi() < d: Knuth's algorithm D in base 2^32 with the divisor normalised,
// each estimated quotient digit (at most 2 too large) corrected in one step, as
// libdivide does it. The partial products and remainders all fit 64 bits.
CAB_HOT inline std::uint64_t div_fits64(wide_u128 x, std::uint64_t d) {
    const int s = clz64(d);
    d <<= s;
    // ((lo >> 1) >> (63 - s)) is lo >> (64 - s), and 0 for s == 0.
    const std::uint64_t n1 = (x.hi() << s) | ((x.lo() >> 1) >> (63 - s)), n0 = x.lo() << s;
    const std::uint64_t d1 = d >> 32, d0 = static_cast<std::uint32_t>(d);
    const std::uint64_t n01 = n0 >> 32, n00 = static_cast<std::uint32_t>(n0);
    // The high digit: [n1 n01] / d, n1 < d.
    std::uint64_t q = n1 / d1, r = n1 % d1;
    std::uint64_t c1 = q * d0, c2 = (r << 32) | n01;
    if (c1 > c2) q -= c1 - c2 > d ? 2 : 1;
    const std::uint64_t q1 = q;
    const std::uint64_t rem = ((n1 << 32) | n01) - q1 * d;  // exact: below d
    // The low digit: [rem n00] / d.
    q = rem / d1;
    r = rem % d1;
    c1 = q * d0;
    c2 = (r << 32) | n00;
    if (c1 > c2) q -= c1 - c2 > d ? 2 : 1;
    return (q1 << 32) | q;
}

inline wide_u128 operator/(wide_u128 x, std::uint64_t d) {
    const std::uint64_t qh = x.hi() / d;
    return wide_u128(qh, div_fits64(wide_u128(x.hi() - qh * d, x.lo()), d));
}

// ext's 128-bit type and the two operations it spells differently from the built-in one:
// the 64x64->128-bit product and the division whose quotient fits 64 bits.
#if CAB_NATIVE_U128
__extension__ typedef unsigned __int128 u128;
CAB_HOT inline u128 mul_64x64(std::uint64_t a, std::uint64_t b) { return static_cast<u128>(a) * b; }
CAB_HOT inline std::uint64_t div_fits64(u128 x, std::uint64_t d) { return static_cast<std::uint64_t>(x / d); }
#else
using u128 = wide_u128;
CAB_HOT inline u128 mul_64x64(std::uint64_t a, std::uint64_t b) { return wide_u128::mul(a, b); }
#endif

}  // namespace detail

// The memory image of an x87 value: sign and biased exponent, and the significand with
// its explicit integer bit.
struct x87_bits {
    std::uint16_t se;
    std::uint64_t m;
};

class ext {
public:
    // Exponent limits: a finite nonzero value is m * 2^(e - 63) with m normalised
    // (top bit set). Denormals are kept normalised too, with e below e_min; their
    // low bits are zero, which rounding guarantees.
    static constexpr std::int32_t e_max = 16383;
    static constexpr std::int32_t e_min = -16382;
    static constexpr std::int32_t e_den = -16445;  // exponent of the least denormal
    static constexpr std::int32_t e_special = 16384;  // infinities and NaN
    static constexpr std::int32_t e_zero = -32768;  // below every other, so (e, m) orders magnitudes
    static constexpr std::uint64_t top = std::uint64_t(1) << 63;
    static constexpr std::uint64_t quiet = std::uint64_t(1) << 62;

    constexpr ext() : m_(0), e_(e_zero), neg_(false) {}

    // Integers are exact: every 64-bit integer fits the significand.
    template <class T, typename std::enable_if<std::is_integral<T>::value, int>::type = 0>
    CAB_HOT constexpr ext(T v) : m_(0), e_(e_zero), neg_(false) {
        std::uint64_t u = 0;
        if (std::is_signed<T>::value) {
            long long s = static_cast<long long>(v);
            neg_ = s < 0;
            // The unsigned negation keeps the most negative value exact.
            u = neg_ ? std::uint64_t(0) - static_cast<std::uint64_t>(s) : static_cast<std::uint64_t>(s);
            // An integer zero is not negative, so it loads as +0.
        } else {
            u = static_cast<unsigned long long>(v);
        }
        if (u != 0) {
            int z = detail::clz64(u);
            m_ = u << z;
            e_ = 63 - z;
        }
    }

    // A double is exact in 64 bits, denormal doubles included.
    CAB_HOT ext(double d) {
        std::uint64_t b;
        std::memcpy(&b, &d, sizeof b);
        neg_ = (b >> 63) != 0;
        std::int32_t be = static_cast<std::int32_t>((b >> 52) & 0x7ff);
        std::uint64_t f = b & ((std::uint64_t(1) << 52) - 1);
        if (CAB_LIKELY(be != 0 && be != 0x7ff)) {
            m_ = (f | (std::uint64_t(1) << 52)) << 11;
            e_ = be - 1023;
        } else if (be == 0) {
            if (f == 0) {
                m_ = 0;
                e_ = e_zero;
            } else {
                int z = detail::clz64(f);
                m_ = f << z;
                e_ = -1074 + 63 - z;
            }
        } else {
            // Infinity, or a NaN whose payload moves to the top, quieted as fld does.
            m_ = f == 0 ? top : top | quiet | (f << 11);
            e_ = e_special;
        }
    }
    ext(float f) : ext(static_cast<double>(f)) {}
    // Mixing with the native type is a mistake in calling code, not a conversion.
    ext(long double) = delete;

    // Raw parts: value (-1)^neg * m * 2^(e - 63); m must be normalised or zero, and e
    // within [e_den, e_max], or e_special for infinity (m == top) and NaN.
    static constexpr ext from_parts(bool neg, std::int32_t e, std::uint64_t m) {
        return ext(m, m == 0 ? e_zero : e, neg);
    }

    // The x87 memory image. Unnormals, pseudo-infinities and pseudo-NaNs (bad integer
    // bit) load as the default NaN, as the x87 treats them as invalid operands;
    // pseudo-denormals (exponent field 0, integer bit set) keep their value.
    static ext from_x87(x87_bits x) {
        bool neg = (x.se >> 15) != 0;
        std::int32_t be = x.se & 0x7fff;
        if (be == 0x7fff) {
            if (!(x.m & top)) return default_nan();
            return ext(x.m, e_special, neg);
        }
        if (be == 0) {
            if (x.m == 0) return ext(0, e_zero, neg);
            int z = detail::clz64(x.m);
            return ext(x.m << z, e_den + 63 - z, neg);
        }
        if (!(x.m & top)) return default_nan();
        return ext(x.m, be - 16383, neg);
    }

    x87_bits to_x87() const {
        std::uint16_t s = neg_ ? 0x8000 : 0;
        if (m_ == 0) return {s, 0};
        if (e_ == e_special) return {static_cast<std::uint16_t>(s | 0x7fff), m_};
        if (e_ < e_min) return {s, m_ >> (e_min - e_)};
        return {static_cast<std::uint16_t>(s | (e_ + 16383)), m_};
    }

    constexpr std::uint64_t significand() const { return m_; }
    constexpr std::int32_t exponent() const { return e_; }
    constexpr bool sign() const { return neg_; }
    constexpr bool is_zero() const { return m_ == 0; }
    constexpr bool is_inf() const { return e_ == e_special && m_ == top; }
    constexpr bool is_nan() const { return e_ == e_special && m_ != top; }
    constexpr bool is_finite() const { return e_ != e_special; }

    static constexpr ext default_nan() { return ext(top | quiet, e_special, true); }
    static constexpr ext infinity(bool neg) { return ext(top, e_special, neg); }

    friend constexpr ext operator-(ext a) { return ext(a.m_, a.e_, !a.neg_); }
    friend constexpr ext operator+(ext a) { return a; }
    // Declared here, defined after the class, so that qualified calls (cab::sqrt) find
    // them as well as argument-dependent ones.
    friend constexpr ext fabs(ext a);
    friend ext sqrt(ext a);
    friend double to_double(ext a);

    // x * b rounded once: what ext(x) * ext(b) gives, with the 53-by-31-bit product of a
    // normal double and a nonzero int formed by two 64-bit multiplies; the rest (zeros,
    // denormal doubles, infinities, NaN) goes the general way.
    CAB_HOT static ext mul_int(double x, std::int32_t b) {
        std::uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        if (CAB_LIKELY(plain_factors(bits, b))) {
            std::uint64_t m;
            std::int32_t e;
            mul_core(bits, b, m, e);
            return ext(m, e, ((bits >> 63) != 0) != (b < 0));
        }
        return ext(x) * ext(b);
    }

    // x * b - a * y with each product and the difference rounded once, as x87 code
    // computes (long double)x * b - (long double)a * y. For normal doubles and nonzero
    // ints both products are normal values within 2^-1022 and 2^1056, so the difference
    // is zero or normal too, and is formed here on 64-bit words; other operands go the
    // general way.
    CAB_HOT static ext mul_sub(double x, std::int32_t b, std::int32_t a, double y) {
        std::uint64_t xb, yb;
        std::memcpy(&xb, &x, sizeof xb);
        std::memcpy(&yb, &y, sizeof yb);
        if (CAB_LIKELY(static_cast<int>(plain_factors(xb, b)) & static_cast<int>(plain_factors(yb, a)))) {
            std::uint64_t m1, m2;
            std::int32_t e1, e2;
            mul_core(xb, b, m1, e1);
            mul_core(yb, a, m2, e2);
            const bool n1 = ((xb >> 63) != 0) != (b < 0), n2 = ((yb >> 63) != 0) != (a < 0);
            // The larger magnitude first; the result has its sign (that of x * b, or the
            // opposite of a * y's).
            // Which is larger is data too: chosen with masks, as compilers made a branch
            // of the selects (mispredicted half the time on random lines).
            const unsigned swap = static_cast<unsigned>(e1 < e2) | (static_cast<unsigned>(e1 == e2) & (m1 < m2));
            const std::uint64_t sw = std::uint64_t(0) - swap;
            const std::uint64_t big = m1 ^ ((m1 ^ m2) & sw), small = m1 ^ m2 ^ big;
            const std::int32_t de = e1 - e2, se = -static_cast<std::int32_t>(swap);
            const std::int32_t e = e1 ^ ((e1 ^ e2) & se);
            const bool neg = (static_cast<unsigned>(n1) ^ ((static_cast<unsigned>(n1) ^ static_cast<unsigned>(!n2)) & swap)) != 0;
            const std::uint32_t d = static_cast<std::uint32_t>((de ^ se) - se);  // |e1 - e2|
            // Exponents 64 or more apart (one factor far smaller than the other): the
            // general difference, with its sticky bit.
            if (!CAB_LIKELY(d < 64)) return ext(m1, e1, n1) - ext(m2, e2, n2);
            // The big significand is bits 126..63 of (hi, lo), a bit of headroom for a
            // carry; the small one is shifted right by d below it, and all its bits stay.
            // Signs and sizes are data, so masks rather than branches: the small one is
            // negated (complemented, plus one) when the magnitudes subtract.
            const std::uint64_t flip = std::uint64_t(0) - static_cast<std::uint64_t>(n1 == n2);
            const std::uint64_t yl = (small << (63 - d)) ^ flip, yh = ((small >> 1) >> d) ^ flip;
            const std::uint64_t xl = big << 63, xh = big >> 1;
            std::uint64_t lo = xl + yl;
            std::uint64_t hi = xh + yh + (lo < xl);
            const std::uint64_t lo1 = lo + (flip & 1);
            hi += lo1 < lo;
            lo = lo1;
            std::int32_t er = e + 1;
            if (!CAB_LIKELY(hi != 0)) {
                // Deep cancellation (d <= 1), exact.
                if (lo == 0) return ext(0, e_zero, false);  // exact cancellation gives +0
                hi = lo;
                lo = 0;
                er -= 64;
            }
            const int z = detail::clz64(hi);
            hi = (hi << z) | ((lo >> 1) >> (63 - z));
            lo <<= z;
            er -= z;
            hi += lo > top - (hi & 1);
            if (CAB_LIKELY(hi != 0)) return ext(hi, er, neg);
            return ext(top, er + 1, neg);
        }
        return mul_int(x, b) - mul_int(y, a);
    }

    CAB_HOT friend ext operator+(ext a, ext b) { return add(a, b, b.neg_); }
    CAB_HOT friend ext operator-(ext a, ext b) { return add(a, b, !b.neg_); }

    CAB_HOT friend ext operator*(ext a, ext b) {
        if (CAB_LIKELY(both_regular(a, b))) {
            u128 p = detail::mul_64x64(a.m_, b.m_);
            // Both significands are in [2^63, 2^64): the product has 127 or 128 bits.
            unsigned hi_bit = static_cast<unsigned>(static_cast<std::uint64_t>(p >> 127));
            p <<= 1 - hi_bit;
            return round_pack(a.neg_ != b.neg_, a.e_ + b.e_ + static_cast<std::int32_t>(hi_bit),
                              static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p));
        }
        return mul_special(a, b);
    }

    CAB_HOT friend ext operator/(ext a, ext b) {
        if (CAB_LIKELY(both_regular(a, b))) {
            // The quotient of the significands lies in (1/2, 2); scaling the dividend by
            // 2^63 or 2^64 puts the integer quotient in [2^63, 2^64), a full significand,
            // and the remainder decides the rounding exactly.
            unsigned below = a.m_ < b.m_;
            u128 x = static_cast<u128>(a.m_) << (63 + below);
            std::int32_t e = a.e_ - b.e_ - static_cast<std::int32_t>(below);
            std::uint64_t q = detail::div_fits64(x, b.m_);
            std::uint64_t r = static_cast<std::uint64_t>(x) - q * b.m_;
            return round_pack(a.neg_ != b.neg_, e, q, rest_fraction(r, b.m_));
        }
        return div_special(a, b);
    }

    friend bool operator==(ext a, ext b) {
        if (a.is_nan() || b.is_nan()) return false;
        if (a.m_ == 0 && b.m_ == 0) return true;
        return a.m_ == b.m_ && a.e_ == b.e_ && a.neg_ == b.neg_;
    }
    friend bool operator!=(ext a, ext b) { return !(a == b); }
    friend bool operator<(ext a, ext b) {
        if (a.is_nan() || b.is_nan()) return false;
        if (a.neg_ != b.neg_) return a.neg_ && (a.m_ != 0 || b.m_ != 0);
        return a.neg_ ? mag_less(b, a) : mag_less(a, b);
    }
    friend bool operator>(ext a, ext b) { return b < a; }
    friend bool operator<=(ext a, ext b) { return a < b || a == b; }
    friend bool operator>=(ext a, ext b) { return b < a || a == b; }

    ext& operator+=(ext b) { return *this = *this + b; }
    ext& operator-=(ext b) { return *this = *this - b; }
    ext& operator*=(ext b) { return *this = *this * b; }
    ext& operator/=(ext b) { return *this = *this / b; }

private:
    using u128 = detail::u128;

    std::uint64_t m_;
    std::int32_t e_;
    bool neg_;

    constexpr ext(std::uint64_t m, std::int32_t e, bool neg) : m_(m), e_(e), neg_(neg) {}

    // Finite and nonzero: the integer bit is set in every nonzero value, and only
    // infinities and NaN have e_special.
    static constexpr bool regular(ext a) { return a.m_ != 0 && a.e_ != e_special; }
    static constexpr bool both_regular(ext a, ext b) {
        return ((a.m_ & b.m_) >> 63) & (a.e_ != e_special) & (b.e_ != e_special);
    }

    // A normal double (its bits) and a nonzero int: mul_core's operands.
    CAB_HOT static bool plain_factors(std::uint64_t bits, std::int32_t b) {
        const std::uint32_t be = static_cast<std::uint32_t>((bits >> 52) & 0x7ff);
        return (b != 0) & (be != 0) & (be != 0x7ff);
    }

    // The magnitude of x * b for x a normal double (its bits) and b a nonzero int, rounded
    // to a 64-bit significand m (normalised) with exponent e.
    CAB_HOT static void mul_core(std::uint64_t bits, std::int32_t b, std::uint64_t& m, std::int32_t& e) {
        // |b| normalised to [2^31, 2^32) and x's significand to [2^63, 2^64): their
        // product P lies in [2^94, 2^96). hi = P >> 32 (the sum cannot overflow, as P <
        // 2^96), rest its low 32 bits.
        const std::uint64_t ub = b < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(static_cast<std::int64_t>(b))
                                       : static_cast<std::uint64_t>(b);
        const int zb = detail::clz64(ub) - 32;
        const std::uint64_t nb = ub << zb;
        const std::uint64_t mx = ((bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52)) << 11;
        const std::uint64_t pl = (mx & 0xffffffff) * nb, ph = (mx >> 32) * nb;
        const std::uint64_t hi = ph + (pl >> 32), rest = pl & 0xffffffff;
        // The top 64 bits of P as the significand, and below them the dropped bits as an
        // exact 64-bit fraction: shifted by one more when P < 2^95.
        const unsigned hb = static_cast<unsigned>(hi >> 63), s = 1 - hb;
        std::uint64_t sig = (hi << s) | (rest >> (32 - s));
        const std::uint64_t frac = rest << (32 + s);
        sig += frac > top - (sig & 1);
        // P * 2^(be - 1023 - 63 - 31 - zb) and sig * 2^(e - 63) agree for this e; a double
        // times an int stays far inside the normal range.
        e = static_cast<std::int32_t>((bits >> 52) & 0x7ff) - 1023 + 31 - zb + static_cast<std::int32_t>(hb);
        m = sig;
        if (!CAB_LIKELY(sig != 0)) {  // the rounding carried into the next binade
            m = top;
            ++e;
        }
    }

    static bool mag_less(ext a, ext b) { return a.e_ != b.e_ ? a.e_ < b.e_ : a.m_ < b.m_; }

    static int clz128(u128 x) {
        std::uint64_t hi = static_cast<std::uint64_t>(x >> 64);
        return hi ? detail::clz64(hi) : 64 + detail::clz64(static_cast<std::uint64_t>(x));
    }

    // A remainder r of a division by d as a 64-bit fraction for round_pack: zero, below,
    // at or above one half, as r / d is. (A quotient of two 64-bit significands is never
    // exactly halfway, but the exact answer costs nothing.)
    static std::uint64_t rest_fraction(std::uint64_t r, std::uint64_t d) {
        std::uint64_t other = d - r;  // r / d against 1/2 without forming 2r, which may overflow
        return (static_cast<std::uint64_t>(r >= other) << 63) | static_cast<std::uint64_t>((r != 0) & (r != other));
    }

    // Rounds (-1)^neg * (hi + lo / 2^64) * 2^(e - 63), hi normalised, to an ext. lo is
    // exact, or stands for the exact fraction by being zero, below, at or above 2^63 just
    // as it is, with its lowest bit set when anything was dropped below it.
    CAB_HOT static ext round_pack(bool neg, std::int32_t e, std::uint64_t hi, std::uint64_t lo) {
        if (CAB_LIKELY(static_cast<std::uint32_t>(e - e_min) <= static_cast<std::uint32_t>(e_max - e_min))) {
            hi += lo > top - (hi & 1);
            if (CAB_LIKELY(hi != 0)) return ext(hi, e, neg);
            // Carry out of the significand: the next binade.
            if (e == e_max) return infinity(neg);
            return ext(top, e + 1, neg);
        }
        return round_rare(neg, e, hi, lo);
    }

    // Results outside the normal exponent range: overflow to infinity, or rounding on the
    // coarser denormal grid (multiples of 2^e_den) from the exact value.
    CAB_COLD static ext round_rare(bool neg, std::int32_t e, std::uint64_t hi, std::uint64_t lo) {
        if (e > e_max) return infinity(neg);
        u128 x = (static_cast<u128>(hi) << 64) | lo;
        // x / 2^shift is the value in units of 2^e_den; shift >= 65 as e < e_min, and the
        // 128-bit shifts stop at 127, hence the cases.
        std::int32_t shift = 64 + (e_min - e);
        std::uint64_t q;
        if (shift < 128) {
            q = static_cast<std::uint64_t>(x >> shift);
            u128 rest = x & ((static_cast<u128>(1) << shift) - 1);
            u128 half = static_cast<u128>(1) << (shift - 1);
            q += rest > half || (rest == half && (q & 1));
        } else if (shift == 128) {
            q = x > (static_cast<u128>(1) << 127) ? 1 : 0;  // a tie goes to the even 0
        } else {
            q = 0;
        }
        if (q == 0) return ext(0, e_zero, neg);
        int z = detail::clz64(q);
        return ext(q << z, e_den + 63 - z, neg);
    }

    CAB_HOT static ext add(ext a, ext b, bool b_neg) {
        if (CAB_LIKELY(both_regular(a, b))) {
            // The operands' signs and sizes are data: order them by magnitude and choose
            // between adding and subtracting with masks, not branches.
            bool swap = (a.e_ < b.e_) | ((a.e_ == b.e_) & (a.m_ < b.m_));
            std::uint64_t mask = std::uint64_t(0) - swap;
            std::uint64_t big_m = a.m_ ^ ((a.m_ ^ b.m_) & mask), small_m = a.m_ ^ b.m_ ^ big_m;
            std::int32_t big_e = swap ? b.e_ : a.e_, small_e = swap ? a.e_ : b.e_;
            bool neg = swap ? b_neg : a.neg_;
            // The big significand sits at bits 126..63 of a 128-bit word, one bit of
            // headroom for a carry and 63 bits below for the small one's shifted-out
            // part; what falls off the end becomes a sticky lowest bit, which rounds as
            // the exact value would because the rounding point is at least 61 bits higher.
            std::uint32_t d = static_cast<std::uint32_t>(big_e - small_e);
            d = d < 127 ? d : 127;
            u128 x = static_cast<u128>(big_m) << 63;
            u128 y = (static_cast<u128>(small_m) << 63) >> d;
            // The shifted-out bits are those of small_m below bit d - 63, none when
            // d <= 63: one 64-bit test instead of shifting back.
            y |= (d > 63) & ((small_m << ((127 - d) & 63)) != 0);
            u128 flip = u128(0) - static_cast<u128>(a.neg_ != b_neg);
            u128 s = x + ((y ^ flip) - flip);  // x - y when the signs differ; |x| >= |y|
            if (s == 0) return ext(0, e_zero, false);  // exact cancellation gives +0
            int z = clz128(s);
            s <<= z;
            return round_pack(neg, big_e + 1 - z, static_cast<std::uint64_t>(s >> 64),
                              static_cast<std::uint64_t>(s));
        }
        return add_special(a, b, b_neg);
    }

    // At least one operand is NaN: the x87 choice, quieted.
    CAB_COLD static ext pick_nan(ext a, ext b) {
        ext r;
        if (!a.is_nan()) {
            r = b;
        } else if (!b.is_nan()) {
            r = a;
        } else {
            bool qa = (a.m_ & quiet) != 0, qb = (b.m_ & quiet) != 0;
            if (qa != qb) r = qa ? a : b;
            else if (a.m_ != b.m_) r = a.m_ > b.m_ ? a : b;
            else r = a.neg_ ? b : a;
        }
        r.m_ |= quiet;
        return r;
    }

    CAB_COLD static ext add_special(ext a, ext b, bool b_neg) {
        if (a.is_nan() || b.is_nan()) return pick_nan(a, b);
        if (a.is_inf()) {
            if (b.is_inf() && b_neg != a.neg_) return default_nan();
            return a;
        }
        if (b.is_inf()) return infinity(b_neg);
        if (b.m_ == 0) {
            if (a.m_ == 0) return ext(0, e_zero, a.neg_ && b_neg);
            return a;
        }
        return ext(b.m_, b.e_, b_neg);  // a is zero
    }

    CAB_COLD static ext mul_special(ext a, ext b) {
        if (a.is_nan() || b.is_nan()) return pick_nan(a, b);
        bool neg = a.neg_ != b.neg_;
        if (a.is_inf() || b.is_inf()) {
            if (a.m_ == 0 || b.m_ == 0) return default_nan();
            return infinity(neg);
        }
        return ext(0, e_zero, neg);
    }

    CAB_COLD static ext div_special(ext a, ext b) {
        if (a.is_nan() || b.is_nan()) return pick_nan(a, b);
        bool neg = a.neg_ != b.neg_;
        if (a.is_inf()) return b.is_inf() ? default_nan() : infinity(neg);
        if (b.is_inf()) return ext(0, e_zero, neg);
        if (b.m_ == 0) return a.m_ == 0 ? default_nan() : infinity(neg);
        return ext(0, e_zero, neg);  // 0 / finite
    }

    CAB_COLD static ext sqrt_special(ext a) {
        if (a.is_nan()) return pick_nan(a, a);
        if (a.m_ == 0) return a;  // sqrt(-0) is -0
        if (a.neg_) return default_nan();
        return a;  // +inf
    }

    // floor(sqrt(x)) for x in [2^126, 2^128): a double estimate, one Newton step, and
    // exact integer correction.
    static std::uint64_t isqrt(u128 x) {
        double est = std::sqrt(static_cast<double>(static_cast<std::uint64_t>(x >> 64)) * 18446744073709551616.0);
        // est is within a few units of 2^11 of the root; clamp into the possible range.
        std::uint64_t r = est >= 18446744073709551615.0 ? ~std::uint64_t(0)
                          : est < 9223372036854775808.0 ? top
                          : static_cast<std::uint64_t>(est);
        // Newton from r: (r + x / r) / 2; x / r < 2^65 fits the 128-bit sum.
        u128 t = (static_cast<u128>(r) + x / r) >> 1;
        r = t > ~std::uint64_t(0) ? ~std::uint64_t(0) : static_cast<std::uint64_t>(t);
        while (detail::mul_64x64(r, r) > x) --r;
        while (r != ~std::uint64_t(0) && detail::mul_64x64(r + 1, r + 1) <= x) ++r;
        return r;
    }

    // to_double outside the normal double exponents: infinities, NaN, zeros, overflow,
    // and the denormal doubles, on the grid of multiples of 2^-1074. Returns the bits
    // without the sign.
    CAB_COLD static std::uint64_t to_double_rare(ext a) {
        const std::uint64_t inf = std::uint64_t(0x7ff) << 52;
        if (a.e_ == e_special) {
            if (a.m_ == top) return inf;
            return inf | (std::uint64_t(1) << 51) | ((a.m_ >> 11) & ((std::uint64_t(1) << 52) - 1));
        }
        if (a.m_ == 0) return 0;
        if (a.e_ > 1023) return inf;
        // a is m * 2^(e - 63) = (m / 2^shift) * 2^-1074, shift >= 12.
        std::int32_t shift = -1011 - a.e_;
        if (shift > 64) return 0;
        if (shift == 64) return a.m_ > top ? 1 : 0;  // a tie goes to the even 0
        std::uint64_t q = a.m_ >> shift;
        std::uint64_t rest = a.m_ & ((std::uint64_t(1) << shift) - 1);
        std::uint64_t half = std::uint64_t(1) << (shift - 1);
        // Rounding up to 2^52 gives the bits of the least normal double.
        return q + (rest > half || (rest == half && (q & 1)));
    }
};

constexpr ext fabs(ext a) { return ext(a.m_, a.e_, false); }
inline ext abs(ext a) { return fabs(a); }

inline ext sqrt(ext a) {
    if (CAB_LIKELY(ext::regular(a) && !a.neg_)) {
        // sqrt(m * 2^(e-63)) = sqrt(m * 2^s) * 2^((e-63-s)/2), with s in {63, 64}
        // making the exponent even; m * 2^s in [2^126, 2^128) has a 64-bit root.
        std::int32_t s = (a.e_ & 1) ? 64 : 63;
        ext::u128 x = static_cast<ext::u128>(a.m_) << s;
        std::uint64_t r = ext::isqrt(x);
        ext::u128 rem = x - detail::mul_64x64(r, r);  // in [0, 2r]
        // No tie is possible: sqrt(x) = r + 1/2 would need x = r^2 + r + 1/4.
        std::uint64_t lo = rem == 0 ? 0 : rem > r ? ext::top | 1 : 1;
        return ext::round_pack(false, 63 + (a.e_ - 63 - s) / 2, r, lo);
    }
    return ext::sqrt_special(a);
}

// One rounding to nearest even into double, as fstp to a 64-bit slot does.
CAB_HOT inline double to_double(ext a) {
    std::uint64_t bits;
    if (CAB_LIKELY(a.e_ >= -1022 && a.e_ <= 1023)) {
        // The exponent field is added to the significand with its integer bit, so a
        // rounding carry moves into the exponent, up to infinity, by itself.
        bits = (static_cast<std::uint64_t>(a.e_ + 1022) << 52) + (a.m_ >> 11);
        std::uint64_t rest = a.m_ & 0x7ff;
        bits += rest > 0x400 - (bits & 1);
    } else {
        bits = ext::to_double_rare(a);
    }
    bits |= static_cast<std::uint64_t>(a.neg_) << 63;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

inline constexpr ext ext_eps9 = ext::from_parts(false, -30, 0x89705f4136b4a597);  // 1e-9L
inline constexpr ext ext_half = ext::from_parts(false, -1, ext::top);

inline ext sqrt_ext(ext a) { return sqrt(a); }
inline ext fabs_ext(ext a) { return fabs(a); }

// x * b - a * y at extended precision, each product and the difference rounded once:
// the plain expression in long double, the fused routine in ext (the same bits).
template <class R>
R mul_sub(double x, int b, int a, double y);
template <>
CAB_HOT inline ext mul_sub<ext>(double x, int b, int a, double y) {
    return ext::mul_sub(x, b, a, y);
}
template <>
CAB_HOT inline long double mul_sub<long double>(double x, int b, int a, double y) {
    return static_cast<long double>(x) * b - static_cast<long double>(a) * y;
}

// The search's numerators, in the plain expressions in long double and fused in ext (the
// same bits): x * -c - a * -e, and -e * b - (double)(y * -c) with the product y * -c
// rounded at 64 bits and again to double.
//
// ext rewrites them without negations: as rounding to nearest is symmetric, x * -c
// rounds to -(x * c) and a * -e to -(a * e) (a zero product too takes the sign of the
// exact one), and -P - (-Q) is Q + (-P), the same sum (signed zeros included: only the
// order of the operands of one addition changes). So the first is e * a - c * x, and the
// second, with t = (double)(y * c) = -(double)(y * -c), is t * 1 - b * e (t * 1 is t:
// exact). Both are mul_sub, whose ints then never meet -c, which overflows for the
// least int.
template <class R>
R neg_mul_sub(double x, int c, int a, double e);
template <class R>
R mul_sub_rounded(double e, int b, double y, int c);
template <>
CAB_HOT inline ext neg_mul_sub<ext>(double x, int c, int a, double e) {
    return ext::mul_sub(e, a, c, x);
}
template <>
CAB_HOT inline ext mul_sub_rounded<ext>(double e, int b, double y, int c) {
    return ext::mul_sub(to_double(ext::mul_int(y, c)), 1, b, e);
}
template <>
CAB_HOT inline long double neg_mul_sub<long double>(double x, int c, int a, double e) {
    const long double ck = c;
    return x * -ck - a * -static_cast<long double>(e);
}
template <>
CAB_HOT inline long double mul_sub_rounded<long double>(double e, int b, double y, int c) {
    const long double ck = c;
    const double term = static_cast<double>(y * -ck);
    return -static_cast<long double>(e) * b - term;
}

inline long double sqrt_ext(long double a) { return std::sqrt(a); }
inline long double fabs_ext(long double a) { return std::fabs(a); }
inline double to_double(long double a) { return static_cast<double>(a); }

#if CAB_X87_NATIVE && !defined(CAB_PORTABLE_EXTENDED)
static_assert(std::numeric_limits<long double>::digits == 64, "long double is not the x87 type");
using real = long double;
inline constexpr real eps9 = 1e-9L;
inline constexpr real half = 0.5L;
#else
using real = ext;
inline constexpr real eps9 = ext_eps9;
inline constexpr real half = ext_half;
#endif

// While it lives, the x87 unit works with a 64-bit significand and rounds to nearest,
// where real is the hardware's long double; it puts back the control word it found.
// Threads do not all start so: one made by Windows' CreateThread has a 53-bit
// significand, and a caller may have set its own. The "memory" clobber keeps every
// computation on values loaded afterwards behind the switch; a caller makes sure that
// values it already holds in registers are not computed before it (by a call that is
// not inlined). Costs one store of the control word when it is right already.
class x87_precision {
public:
#if CAB_X87_NATIVE && !defined(CAB_PORTABLE_EXTENDED)
    x87_precision() {
        __asm__ __volatile__("fnstcw %0" : "=m"(saved_) : : "memory");
        std::uint16_t want = static_cast<std::uint16_t>((saved_ & ~0x0f00u) | 0x0300u);
        changed_ = want != saved_;
        if (changed_) __asm__ __volatile__("fldcw %0" : : "m"(want) : "memory");
    }
    ~x87_precision() {
        if (changed_) __asm__ __volatile__("fldcw %0" : : "m"(saved_) : "memory");
    }

private:
    std::uint16_t saved_;
    bool changed_;
#else
    x87_precision() {}
#endif
};

}  // namespace cab

#undef CAB_LIKELY
#undef CAB_COLD
#undef CAB_HOT

#endif
