// fixed_test: cab::format_fixed against the C library's printf("%.*f").
//
// A table of expected texts (printed once by glibc and pasted here) runs everywhere:
// ties in both directions, carries into the integer part, signed zeros, values that
// round to zero, the largest and smallest doubles, infinities and NaNs, and the digits
// clamps. Where the C library is glibc, which prints the exact value correctly rounded
// (ties to even in the default rounding mode), the rest compares every byte with
// std::snprintf on over three million doubles from fixed seeds: random bit patterns of
// every exponent (subnormals, zeros, infinities and NaNs with any payload), values of
// the range nearest_crossing prints (1e-10 to 1e10) and around 1e200, exact ties k *
// 2^-(d + 1) with k odd and their neighbours, doubles nearest a decimal tie, powers of
// two and ten with the doubles beside them and integers beside those, at 0, 1, 2, 17,
// 20, 40 and 100 decimals. Every call also checks that nothing is written past the zero
// byte after the text. Elsewhere those comparisons report themselves skipped. Cost: a
// few seconds in an optimised build, most of it in snprintf.

#include <cab/nearest_crossing_fixed.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

using u64 = std::uint64_t;

double from_bits(u64 b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

std::string show(double x, int digits) {
    u64 b;
    std::memcpy(&b, &x, sizeof b);
    char s[80];
    std::snprintf(s, sizeof s, "%a (bits %016llx) at %d decimals", x, static_cast<unsigned long long>(b), digits);
    return s;
}

// format_fixed's text, after checking its length, its zero byte and that the bytes
// after that one are untouched.
struct formatted {
    static constexpr std::size_t slack = 16;
    static constexpr char fill = 0x5a;
    char buf[cab::fixed_max + slack];
    std::size_t n = 0;
    bool intact = true;

    void run(double x, int digits) {
        std::memset(buf, fill, sizeof buf);
        n = cab::format_fixed(x, digits, buf);
        intact = n < cab::fixed_max && buf[n] == '\0';
        for (std::size_t i = n + 1; intact && i < sizeof buf; ++i) intact = buf[i] == fill;
    }
};

struct table_row {
    double x;
    int digits;
    const char* text;
};

// Printed by glibc 2.36: printf("%.*f", digits, x), with a negative digits as 6.
const table_row table[] = {
    {0x1.6a09e667f3bcdp+0, 20,  // std::sqrt(2.0)
     "1.41421356237309514547"},
    {0x1.d8f9811335b56p+663, 20,  // 1e200 / std::sqrt(2.0)
     "7071067811865474364514276004827636803742916128459701348196364586155851"
     "1777231622763313435105038388691353626714099794578413690261565614688559"
     "489138925046213810794159417961886940150502674584309388541952.000000000"
     "00000000000"},
    {0.1, 20,
     "0.10000000000000000555"},
    {0.1, 40,
     "0.1000000000000000055511151231257827021182"},
    {-0.1, 100,
     "-0.1000000000000000055511151231257827021181583404541015625000000000000"
     "000000000000000000000000000000000"},
    {0x1.5555555555555p-2, 17,  // 1.0 / 3
     "0.33333333333333331"},
    {0.5, 0,
     "0"},
    {1.5, 0,
     "2"},
    {2.5, 0,
     "2"},
    {-0.5, 0,
     "-0"},
    {-3.5, 0,
     "-4"},
    {0.125, 2,
     "0.12"},
    {0.375, 2,
     "0.38"},
    {0.25, 1,
     "0.2"},
    {0.75, 1,
     "0.8"},
    {0x1p-21, 20,
     "0.00000047683715820312"},
    {0x3p-21, 20,
     "0.00000143051147460938"},
    {0x1.fffffffffffffp+31, 20,
     "4294967295.99999952316284179688"},
    {0.0, 0,
     "0"},
    {0.0, 20,
     "0.00000000000000000000"},
    {-0.0, 0,
     "-0"},
    {-0.0, 20,
     "-0.00000000000000000000"},
    {-1e-30, 20,
     "-0.00000000000000000000"},
    {1e-20, 20,
     "0.00000000000000000001"},
    {5e-21, 20,
     "0.00000000000000000000"},
    {0x1p-68, 20,
     "0.00000000000000000000"},
    {9.5, 0,
     "10"},
    {0.95, 1,
     "0.9"},
    {99.995, 2,
     "100.00"},
    {999999.9999999, 6,
     "1000000.000000"},
    {9007199254740993.0, 0,
     "9007199254740992"},
    {0x1p53, 1,
     "9007199254740992.0"},
    {0x1p64, 0,
     "18446744073709551616"},
    {0x1p64, 20,
     "18446744073709551616.00000000000000000000"},
    {1e22, 0,
     "10000000000000000000000"},
    {1e23, 1,
     "99999999999999991611392.0"},
    {123456789.123456789, 17,
     "123456789.12345679104328156"},
    {0x1.fffffffffffffp+1023, 0,  // std::numeric_limits<double>::max()
     "1797693134862315708145274237317043567980705675258449965989174768031572"
     "6078002853876058955863276687817154045895351438246423432132688946418276"
     "8467546703537516986049910576551282076245490090389328944075868508455133"
     "9423045832369032229481658085593321233482747978262041447231687381771809"
     "19299881250404026184124858368"},
    {-0x1.fffffffffffffp+1023, 20,  // -std::numeric_limits<double>::max()
     "-179769313486231570814527423731704356798070567525844996598917476803157"
     "2607800285387605895586327668781715404589535143824642343213268894641827"
     "6846754670353751698604991057655128207624549009038932894407586850845513"
     "3942304583236903222948165808559332123348274797826204144723168738177180"
     "919299881250404026184124858368.00000000000000000000"},
    {0x1p-1022, 100,  // std::numeric_limits<double>::min()
     "0.00000000000000000000000000000000000000000000000000000000000000000000"
     "00000000000000000000000000000000"},
    {0x0.0000000000001p-1022, 100,  // std::numeric_limits<double>::denorm_min()
     "0.00000000000000000000000000000000000000000000000000000000000000000000"
     "00000000000000000000000000000000"},
    {0x1p-100, 100,
     "0.00000000000000000000000000000078886090522101180541172856528278622967"
     "32064351090230047702789306640625"},
    {0x1.fffffffffffffp-1, 15,
     "1.000000000000000"},
    {0x1.fffffffffffffp-1, 16,
     "0.9999999999999999"},
    {0x1.fffffffffffffp-1, 17,
     "0.99999999999999989"},
    {0x1p-67, 20,
     "0.00000000000000000001"},
    {10.0, 20,
     "10.00000000000000000000"},
    {10000000000.5, 0,
     "10000000000"},
    {10000000001.5, 0,
     "10000000002"},
    {3.14159, -1,
     "3.141590"},
    {0x1.5555555555555p-1, 40,  // 2.0 / 3
     "0.6666666666666666296592325124947819858789"},
};

TEST(FixedTable, GlibcTexts) {
    formatted f;
    for (const table_row& r : table) {
        f.run(r.x, r.digits);
        EXPECT_TRUE(f.intact) << show(r.x, r.digits);
        EXPECT_EQ(std::string(f.buf, f.n), r.text) << show(r.x, r.digits);
    }
}

TEST(FixedTable, InfinitiesAndNans) {
    formatted f;
    const struct {
        u64 bits;
        const char* text;
    } rows[] = {
        {0x7ff0000000000000ull, "inf"},  {0xfff0000000000000ull, "-inf"},
        {0x7ff8000000000000ull, "nan"},  {0xfff8000000000000ull, "-nan"},
        {0x7ff0000000000001ull, "nan"},  {0xfff0000000000001ull, "-nan"},
        {0x7fffffffffffffffull, "nan"},  {0xffffffffffffffffull, "-nan"},
        {0x7ff4000000000000ull, "nan"},  {0xfff4000000000000ull, "-nan"},
    };
    for (const auto& r : rows)
        for (int d : {0, 1, 20, cab::fixed_max_digits}) {
            f.run(from_bits(r.bits), d);
            EXPECT_TRUE(f.intact) << show(from_bits(r.bits), d);
            EXPECT_EQ(std::string(f.buf, f.n), r.text) << show(from_bits(r.bits), d);
        }
}

TEST(FixedTable, DigitsClamped) {
    formatted f, g;
    for (double x : {0.1, -2.5, 1e300, 0x1p-1074, 0x1.fffffffffffffp+1023}) {
        for (int d : {-1, -6, -1000, std::numeric_limits<int>::min()}) {
            f.run(x, d);
            g.run(x, 6);
            EXPECT_EQ(std::string(f.buf, f.n), std::string(g.buf, g.n)) << show(x, d);
        }
        for (int d : {cab::fixed_max_digits + 1, 1000, std::numeric_limits<int>::max()}) {
            f.run(x, d);
            g.run(x, cab::fixed_max_digits);
            EXPECT_TRUE(f.intact) << show(x, d);
            EXPECT_EQ(std::string(f.buf, f.n), std::string(g.buf, g.n)) << show(x, d);
        }
    }
    // The buffer size is exact: the longest text fills it.
    f.run(-std::numeric_limits<double>::max(), cab::fixed_max_digits);
    EXPECT_EQ(f.n + 1, cab::fixed_max);
}

#ifdef __GLIBC__

// Compares format_fixed with snprintf; reports the first few differences of a test.
class differ {
public:
    ~differ() { EXPECT_EQ(bad_, 0) << "of " << count_ << " doubles"; }

    void operator()(double x, int digits) {
        ++count_;
        f_.run(x, digits);
        const int m = std::snprintf(ref_, sizeof ref_, "%.*f", digits, x);
        if (f_.intact && m >= 0 && static_cast<std::size_t>(m) == f_.n && std::memcmp(f_.buf, ref_, f_.n) == 0) return;
        if (bad_++ < 10)
            ADD_FAILURE() << show(x, digits) << (f_.intact ? "" : ", written past its end") << "\n  got      "
                          << std::string(f_.buf, f_.n) << "\n  snprintf " << ref_;
    }
    // At every digits count of the usual set.
    void all(double x) {
        for (int d : usual) (*this)(x, d);
    }

    static constexpr int usual[] = {0, 1, 2, 17, 20, 40, 100};

private:
    formatted f_;
    char ref_[2048];
    long bad_ = 0, count_ = 0;
};

// The digits counts the random tests draw from, 20 (the program's) the most often.
int some_digits(std::mt19937_64& g) {
    static const int pick[] = {0, 1, 2, 17, 20, 20, 20, 20, 40, 100};
    return pick[g() % (sizeof pick / sizeof pick[0])];
}

// Uniform in [0, 1) from 53 random bits.
double unit(std::mt19937_64& g) { return static_cast<double>(g() >> 11) * 0x1p-53; }

// 10^a to 10^b, uniform in the exponent, either sign.
double log_uniform(std::mt19937_64& g, double a, double b) {
    const double x = std::pow(10.0, a + (b - a) * unit(g));
    return g() & 1 ? -x : x;
}

TEST(FixedGlibc, RandomBitPatterns) {
    differ check;
    std::mt19937_64 g(20240611);
    for (int i = 0; i < 200000; ++i) {
        const double x = from_bits(g());
        check(x, some_digits(g));
    }
    // Subnormals and zeros, then infinities and NaNs with random payloads and signs.
    for (int i = 0; i < 100000; ++i) {
        const u64 b = g();
        const int d = some_digits(g);
        check(from_bits(b & 0x800fffffffffffffull), d);
        if (i % 8 == 0) check(from_bits(b & 0x8000000000000000ull), d);
        if (i % 8 == 0) check(from_bits(b | 0x7ff0000000000000ull), d);
    }
    // Significands of few bits (long runs of zeros or ones) at every exponent.
    for (int i = 0; i < 100000; ++i) {
        const unsigned shift = static_cast<unsigned>(g() % 64);
        u64 m = g() >> shift;
        if (g() & 1) m = ~m;
        const u64 b = (m & 0x800fffffffffffffull) | (g() % 2047) << 52;
        check(from_bits(b), some_digits(g));
    }
}

TEST(FixedGlibc, AnswerRange) {
    differ check;
    std::mt19937_64 g(7);
    for (int i = 0; i < 1000000; ++i) {
        const double x = log_uniform(g, -10, 10);
        check(x, some_digits(g));
    }
    for (int i = 0; i < 100000; ++i) {
        const double x = log_uniform(g, 195, 205);
        check(x, some_digits(g));
    }
    // Integers and halves as answers often are, and their neighbours.
    for (int i = 0; i < 100000; ++i) {
        const unsigned shift = static_cast<unsigned>(11 + g() % 53);
        const u64 k = g() >> shift;
        const double x = std::ldexp(static_cast<double>(k), -static_cast<int>(g() % 3));
        check(x, some_digits(g));
        check(std::nextafter(x, 0.0), 20);
        check(std::nextafter(x, 1e300), 20);
    }
}

// At 20 decimals, below 2^52 and from 2^-28 on, the digits come from two 64-bit words:
// every exponent there and a few beside it, with significands of all ones, a lone bit,
// random bits, and the ties at 20 decimals whose odd part fits the significand.
TEST(FixedGlibc, TwentyDecimalsAtEveryExponent) {
    differ check;
    std::mt19937_64 g(31);
    for (u64 field = 990; field <= 1080; ++field) {
        const u64 patterns[] = {0, 1, 0xfffffffffffffull, 0x8000000000000ull, g(), g(), g(), g()};
        for (u64 m : patterns) {
            const double x = from_bits(field << 52 | (m & 0xfffffffffffffull));
            check(x, 20);
            check(-x, 20);
            check(std::nextafter(x, 0.0), 20);
        }
    }
    // k * 2^-21 with k odd: halfway between two texts at 20 decimals.
    for (int i = 0; i < 100000; ++i) {
        const u64 k = (g() >> (11 + g() % 40)) | 1;
        const double x = std::ldexp(static_cast<double>(k), -21);
        check(x, 20);
        check(std::nextafter(x, 0.0), 20);
        check(std::nextafter(x, 1e300), 20);
    }
}

// x = k * 2^-(d + 1) with k odd is a tie at d decimals, x * 10^d = k * 5^d / 2; these are
// all of them. Each with the doubles on either side.
TEST(FixedGlibc, TiesAndBesideThem) {
    differ check;
    std::mt19937_64 g(99);
    for (int d : differ::usual) {
        for (int i = 0; i < 40000; ++i) {
            const int bits = 1 + static_cast<int>(g() % 53);
            const u64 k = (g() >> (64 - bits)) | 1;
            const double x = std::ldexp(static_cast<double>(k), -(d + 1));
            const double s = g() & 1 ? -x : x;
            check(s, d);
            check(std::nextafter(s, 0.0), d);
            check(std::nextafter(s, s * 2), d);
        }
    }
}

// The double nearest to a decimal tie j.5 * 10^-d is never one for d >= 2, but it lies
// within an ulp of it: every bit decides.
TEST(FixedGlibc, NearDecimalTies) {
    differ check;
    std::mt19937_64 g(5);
    for (int d : differ::usual) {
        for (int i = 0; i < 20000; ++i) {
            char s[64];
            const unsigned shift = static_cast<unsigned>(g() % 64);
            const unsigned long long j = g() >> shift;
            std::snprintf(s, sizeof s, "%llu5e-%d", j, d + 1);
            const double x = std::strtod(s, nullptr);
            check(x, d);
            check(std::nextafter(x, 0.0), d);
            check(std::nextafter(x, 1e300), d);
        }
    }
}

TEST(FixedGlibc, PowersOfTwoAndTen) {
    differ check;
    const double inf = std::numeric_limits<double>::infinity();
    for (int p = -1074; p <= 1023; ++p) {
        double x = std::ldexp(1.0, p);
        check.all(x);
        check.all(-x);
        double up = x, down = x;
        for (int j = 0; j < 3; ++j) {
            up = std::nextafter(up, inf);
            down = std::nextafter(down, 0.0);
            check.all(up);
            check.all(down);
        }
    }
    for (int p = -330; p <= 308; ++p) {
        char s[16];
        std::snprintf(s, sizeof s, "1e%d", p);
        double x = std::strtod(s, nullptr);
        check.all(x);
        double up = x, down = x;
        for (int j = 0; j < 3; ++j) {
            up = std::nextafter(up, inf);
            down = std::nextafter(down, 0.0);
            check.all(up);
            check.all(-down);
        }
    }
    // Integers beside powers of two and of ten, while they are exact.
    for (int p = 0; p <= 53; ++p)
        for (int j = -3; j <= 3; ++j) check.all(std::ldexp(1.0, p) + j);
    double ten = 1;
    for (int p = 0; p <= 15; ++p, ten *= 10)
        for (int j = -3; j <= 3; ++j) check.all(ten + j);
    for (int p = 0; p <= 63; ++p) check.all(-std::ldexp(1.0, p) + 0.5);
}

#else

TEST(FixedGlibc, RandomBitPatterns) { GTEST_SKIP() << "the comparison with printf needs glibc"; }
TEST(FixedGlibc, AnswerRange) { GTEST_SKIP() << "the comparison with printf needs glibc"; }
TEST(FixedGlibc, TiesAndBesideThem) { GTEST_SKIP() << "the comparison with printf needs glibc"; }
TEST(FixedGlibc, NearDecimalTies) { GTEST_SKIP() << "the comparison with printf needs glibc"; }
TEST(FixedGlibc, PowersOfTwoAndTen) { GTEST_SKIP() << "the comparison with printf needs glibc"; }
TEST(FixedGlibc, TwentyDecimalsAtEveryExponent) { GTEST_SKIP() << "the comparison with printf needs glibc"; }

#endif

}  // namespace
