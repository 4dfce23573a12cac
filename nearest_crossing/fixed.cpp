// Fixed-point text of doubles; see <cab/nearest_crossing_fixed.hpp>.
//
// A finite x is m * 2^e with m < 2^53. The text, without its sign and point, is the
// decimal integer N = round_half_even(|x| * 10^d) = m * 5^d * 2^(e + d), shifted right
// with rounding when e + d < 0, written with at least d + 1 digits. N is a big integer
// of 32-bit limbs, least significant first; its decimal digits come nine at a time
// from division by 10^9, and by 64-bit arithmetic once two limbs are left, and go
// straight to their places in the text, the point skipped. At 20 decimals and for
// 2^-28 <= |x| < 2^52, N fits two 64-bit words and is written from them (fixed20).
#include <cab/nearest_crossing_fixed.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace cab {

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

// N < 2^1024 * 10^d < 2^(1024 + 4d): the value before any shift stays below that too,
// and a left shift writes one limb more (zero at most) than the value needs.
constexpr int max_limbs = (1024 + 4 * fixed_max_digits) / 32 + 2;
// N has at most 309 + d decimal digits; the text at least d + 1.
constexpr int max_chunks = (309 + fixed_max_digits + 8) / 9 + 1;
constexpr u32 e9 = 1000000000;

// 5^k for k <= 13, the largest power of five below 2^32.
constexpr u32 pow5[14] = {1,       5,        25,        125,        625,
                          3125,    15625,    78125,     390625,     1953125,
                          9765625, 48828125, 244140625, 1220703125};

// The two digits of 0 to 99 in turn.
constexpr char pairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

struct big {
    u32 w[max_limbs];
    int n;  // limbs in use; w[n - 1] != 0 unless n == 0

    void trim() {
        while (n > 0 && w[n - 1] == 0) --n;
    }

    // Times f.
    void mul(u32 f) {
        u64 carry = 0;
        for (int i = 0; i < n; ++i) {
            u64 p = u64(w[i]) * f + carry;
            w[i] = static_cast<u32>(p);
            carry = p >> 32;
        }
        if (carry != 0) w[n++] = static_cast<u32>(carry);
    }

    // Times 2^t, t >= 0.
    void shift_left(int t) {
        if (n == 0 || t == 0) return;
        const int ls = t >> 5, bs = t & 31;
        if (bs == 0) {
            for (int i = n - 1; i >= 0; --i) w[i + ls] = w[i];
            w[n + ls] = 0;
        } else {
            w[n + ls] = w[n - 1] >> (32 - bs);
            for (int i = n - 1; i > 0; --i) w[i + ls] = w[i] << bs | w[i - 1] >> (32 - bs);
            w[ls] = w[0] << bs;
        }
        for (int i = 0; i < ls; ++i) w[i] = 0;
        n += ls + 1;
        trim();
    }

    // Divided by 2^s, s >= 1, rounded to nearest, ties to even.
    void shift_right_round(int s) {
        const int rl = (s - 1) >> 5, rb = (s - 1) & 31;  // where the rounding bit is
        if (rl >= n) {  // below one half: 0
            n = 0;
            return;
        }
        const bool half = (w[rl] >> rb & 1) != 0;
        bool sticky = (w[rl] & ((u32(1) << rb) - 1)) != 0;
        for (int i = 0; i < rl && !sticky; ++i) sticky = w[i] != 0;
        const int ls = s >> 5, bs = s & 31;
        if (ls >= n) {
            n = 0;
        } else {
            const int m = n - ls;
            if (bs == 0) {
                for (int i = 0; i < m; ++i) w[i] = w[i + ls];
            } else {
                for (int i = 0; i + 1 < m; ++i) w[i] = w[i + ls] >> bs | w[i + ls + 1] << (32 - bs);
                w[m - 1] = w[n - 1] >> bs;
            }
            n = m;
            trim();
        }
        if (half && (sticky || (n > 0 && (w[0] & 1) != 0))) {
            int i = 0;
            while (i < n && ++w[i] == 0) ++i;
            if (i == n) w[n++] = 1;
        }
    }

    // Divided by 10^9; returns the remainder.
    u32 div_e9() {
        u64 r = 0;
        for (int i = n - 1; i >= 0; --i) {
            const u64 cur = r << 32 | w[i];
            w[i] = static_cast<u32>(cur / e9);
            r = cur % e9;
        }
        trim();
        return static_cast<u32>(r);
    }
};

// The four digits of v < 10^4, leading zeros included, at p.
inline void put4(char* p, u32 v) {
    std::memcpy(p, pairs + 2 * (v / 100), 2);
    std::memcpy(p + 2, pairs + 2 * (v % 100), 2);
}

// The nine digits of v < 10^9, leading zeros included, at p.
inline void put9(char* p, u32 v) {
    const u32 lo = v % 100000000;
    p[0] = static_cast<char>('0' + v / 100000000);
    put4(p + 1, lo / 10000);
    put4(p + 5, lo % 10000);
}

// The last k <= 9 digits of v, leading zeros included, just before end.
inline void put_last(char* end, u32 v, int k) {
    for (; k >= 2; k -= 2) {
        end -= 2;
        std::memcpy(end, pairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (k > 0) end[-1] = static_cast<char>('0' + v % 10);
}

// How many digits v < 10^9 has; 1 for 0.
inline int digits_of(u32 v) {
    int k = 1;
    for (u32 p = 10; k < 9 && v >= p; p *= 10) ++k;
    return k;
}

// v / P, and v % P into rem.
template <u32 P>
inline u32 split(u32 v, u32& rem) {
    rem = v % P;
    return v / P;
}

// v / 10^r, and v % 10^r into rem, for 1 <= r <= 8: by constant divisors, which
// compilers turn into multiplications.
inline u32 split_pow10(u32 v, int r, u32& rem) {
    switch (r) {
        case 1: return split<10>(v, rem);
        case 2: return split<100>(v, rem);
        case 3: return split<1000>(v, rem);
        case 4: return split<10000>(v, rem);
        case 5: return split<100000>(v, rem);
        case 6: return split<1000000>(v, rem);
        case 7: return split<10000000>(v, rem);
        default: return split<100000000>(v, rem);
    }
}

// The product of two 64-bit integers, as its two 64-bit halves.
inline void mul_wide(u64 a, u64 b, u64& hi, u64& lo) {
    const u64 a0 = a & 0xffffffff, a1 = a >> 32, b0 = b & 0xffffffff, b1 = b >> 32;
    const u64 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const u64 mid = (p00 >> 32) + (p01 & 0xffffffff) + (p10 & 0xffffffff);
    lo = mid << 32 | (p00 & 0xffffffff);
    hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
}

// The text of |x| = m * 2^-s at 20 decimals, for 1 <= s <= 80 (a normal x below 2^52
// and at least 2^-28), in two 64-bit words: the integer part I = m >> s has at most 16
// digits, and the decimals are R = round_half_even(f * 10^20 / 2^s) for the fraction's
// bits f < 2^s, f * 5^20 < 2^100 shifted by s - 20. R < 10^20 < 2^67, so nothing carries
// into I: f <= 2^s - 1 keeps R below 10^20 - 1 where s <= 66, and x < 2^-14 where s > 66.
// Then R = q * 10^10 + r, with q = (R >> 10) / 5^10 (10^10 = 2^10 * 5^10), and each part
// is ten digits. The same digits as the general way, for the answers' usual range: the
// program prints 20 decimals.
std::size_t fixed20(u64 m, int s, char* o) {
    u64 whole = s >= 53 ? 0 : m >> s;  // below 2^52
    const u64 f = s >= 53 ? m : m & ((u64(1) << s) - 1);
    u64 hi, lo;
    mul_wide(f, 95367431640625ull, hi, lo);  // 5^20
    if (s <= 20) {
        const int t = 20 - s;
        if (t > 0) {
            hi = hi << t | lo >> (64 - t);
            lo <<= t;
        }
    } else {
        const int k = s - 20;
        const u64 rem = lo & ((u64(1) << k) - 1), half = u64(1) << (k - 1);
        lo = lo >> k | hi << (64 - k);
        hi >>= k;
        if (rem > half || (rem == half && (lo & 1) != 0)) {
            if (++lo == 0) ++hi;
        }
    }
    const u64 q = (lo >> 10 | hi << 54) / 9765625, r = lo - q * 10000000000ull;
    char digits[20];
    char* p = digits + sizeof digits;
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    const std::size_t n = static_cast<std::size_t>(digits + sizeof digits - p);
    std::memcpy(o, p, n);
    o += n;
    *o++ = '.';
    auto put10 = [](char* at, u64 v) {
        std::memcpy(at, pairs + 2 * (v / 100000000), 2);
        const u32 low = static_cast<u32>(v % 100000000);
        put4(at + 2, low / 10000);
        put4(at + 6, low % 10000);
    };
    put10(o, q);
    put10(o + 10, r);
    o[20] = '\0';
    return n + 21;
}

}  // namespace

std::size_t format_fixed(double x, int digits, char* out) {
    u64 bits;
    std::memcpy(&bits, &x, sizeof bits);
    char* o = out;
    if (bits >> 63 != 0) *o++ = '-';
    const int field = static_cast<int>(bits >> 52 & 0x7ff);
    u64 m = bits & ((u64(1) << 52) - 1);
    if (field == 0x7ff) {
        std::memcpy(o, m != 0 ? "nan" : "inf", 4);
        return static_cast<std::size_t>(o - out) + 3;
    }
    int e = -1074;
    if (field != 0) {
        m |= u64(1) << 52;
        e = field - 1075;
    }
    const int d = digits < 0 ? 6 : digits > fixed_max_digits ? fixed_max_digits : digits;
    if (d == 20 && field >= 1075 - 80 && field <= 1075 - 1)
        return static_cast<std::size_t>(o - out) + fixed20(m | u64(1) << 52, 1075 - field, o);

    // N = m * 5^d * 2^(e + d), rounded.
    big b;
    b.w[0] = static_cast<u32>(m);
    b.w[1] = static_cast<u32>(m >> 32);
    b.n = 2;
    b.trim();
    int k = d;
    for (; k >= 13; k -= 13) b.mul(pow5[13]);
    if (k > 0) b.mul(pow5[k]);
    const int t = e + d;
    if (t >= 0)
        b.shift_left(t);
    else
        b.shift_right_round(-t);

    // Its digits in chunks of nine, least significant first.
    u32 chunk[max_chunks];
    int nc = 0;
    while (b.n > 2) chunk[nc++] = b.div_e9();
    u64 v = b.n == 2 ? u64(b.w[1]) << 32 | b.w[0] : b.n == 1 ? b.w[0] : 0;
    while (v != 0) {
        chunk[nc++] = static_cast<u32>(v % e9);
        v /= e9;
    }

    // The text has total >= d + 1 digits, the point before the last d of them. Digit i
    // (0 for the units of N) goes to end - 1 - i, or one place further left in the
    // integer part, written chunk by chunk in place.
    const int total = nc == 0 ? d + 1 : std::max(9 * (nc - 1) + digits_of(chunk[nc - 1]), d + 1);
    while (nc * 9 < total) chunk[nc++] = 0;
    const int point = d > 0 ? 1 : 0;
    char* const end = o + total + point;
    for (int c = 0; c < nc; ++c) {
        const int lo = 9 * c, hi = std::min(lo + 9, total);
        if (hi <= d) {
            put9(end - hi, chunk[c]);
        } else if (lo >= d) {
            if (hi - lo == 9)
                put9(end - point - hi, chunk[c]);
            else
                put_last(end - point - lo, chunk[c], hi - lo);
        } else {
            u32 rem;
            const u32 q = split_pow10(chunk[c], d - lo, rem);
            put_last(end - lo, rem, d - lo);
            put_last(end - 1 - d, q, hi - d);
        }
    }
    if (point != 0) end[-1 - d] = '.';
    o = end;
    *o = '\0';
    return static_cast<std::size_t>(o - out);
}

}  // namespace cab
