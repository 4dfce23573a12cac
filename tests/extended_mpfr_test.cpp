// extended_mpfr_test: cab::ext against GNU MPFR set up as the x87 extended format.
//
// MPFR at 64-bit precision with exponents limited to the x87 range (emin -16444, emax
// 16384 in MPFR's [1/2, 1) convention) and mpfr_subnormalize rounds every result as the
// x87 does, denormals and overflow included. This reference needs no x87 hardware, so it
// is the one that holds cab::ext to account where long double is something else. NaN
// payloads are not compared (MPFR has none); everything else is: value, sign of zeros,
// infinities, the rounding to double, comparisons.
// Built only with MPFR: compile with -DCAB_HAVE_MPFR and link -lmpfr -lgmp; without the
// macro the file is a single skipped test.
// Cost: about two million MPFR operations, a few seconds in an optimised build.

#include "nearest_crossing/extended.hpp"
#include "plain/x87_hardware.hpp"

#include <gtest/gtest.h>

#ifdef CAB_HAVE_MPFR

#include <mpfr.h>

#include <cinttypes>
#include <cstdio>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace x87_hardware;

using cab::ext;
using u64 = std::uint64_t;
// The leading significand bit. The x87 format stores it explicitly, so a normal number's m has to
// include it.
const u64 top = u64(1) << 63;

// An MPFR number held to the x87 format: every result is rounded once to 64 bits within
// the x87 exponent range, then moved onto the denormal grid where it is that small.
class mref {
public:
    mref() { mpfr_init2(v_, 64); mpfr_set_zero(v_, 1); }
    mref(const mref& o) { mpfr_init2(v_, 64); mpfr_set(v_, o.v_, MPFR_RNDN); }
    // Both sides hold 64 bits, so the copy is exact and v_ needs no second init.
    mref& operator=(const mref& o) { mpfr_set(v_, o.v_, MPFR_RNDN); return *this; }
    ~mref() { mpfr_clear(v_); }

    // An int or a double fits in 64 bits and in the exponent range, so these conversions are exact
    // and skip the denormal step of apply.
    mref(int i) : mref() { mpfr_set_si(v_, i, MPFR_RNDN); }
    mref(double d) : mref() { mpfr_set_d(v_, d, MPFR_RNDN); }
    explicit mref(ext x) : mref() {
        if (x.is_nan()) mpfr_set_nan(v_);
        else if (x.is_inf()) mpfr_set_inf(v_, x.sign() ? -1 : 1);
        else if (x.is_zero()) mpfr_set_zero(v_, x.sign() ? -1 : 1);
        else {
            // The significand is an integer with 63 bits below its leading one, hence exponent -
            // 63: 1.0 is 2^63 * 2^(0-63). It carries no sign, so the sign is put on afterwards.
            mpfr_set_uj_2exp(v_, x.significand(), x.exponent() - 63, MPFR_RNDN);
            if (x.sign()) mpfr_neg(v_, v_, MPFR_RNDN);
        }
    }

    // Reads the decimal straight into 64 bits. Going through a double would round twice and could
    // change the low bits.
    static mref parse(const char* decimal) {
        return apply([&](mpfr_ptr r) { return mpfr_set_str(r, decimal, 10, MPFR_RNDN); });
    }

    // Smallest magnitude 1/2 * 2^-16444 = 2^-16445, the last x87 denormal; largest just under
    // 2^16384. MPFR keeps these limits as global state, not in each number, and mpfr_subnormalize
    // finds the denormal range from emin, so this must run before any arithmetic.
    static void range() {
        mpfr_set_emin(-16444);
        mpfr_set_emax(16384);
    }

    // Runs one MPFR operation into a fresh number. Its return value t tells which way the first
    // rounding went, and mpfr_subnormalize needs it to round a tiny result as if once from the
    // exact value. Without t, a result already rounded onto a midpoint could be rounded the wrong
    // way a second time.
    template <class F>
    static mref apply(F f) {
        mref r;
        int t = f(r.v_);
        mpfr_subnormalize(r.v_, t, MPFR_RNDN);
        return r;
    }

    friend mref operator+(const mref& a, const mref& b) { return apply([&](mpfr_ptr r) { return mpfr_add(r, a.v_, b.v_, MPFR_RNDN); }); }
    friend mref operator-(const mref& a, const mref& b) { return apply([&](mpfr_ptr r) { return mpfr_sub(r, a.v_, b.v_, MPFR_RNDN); }); }
    friend mref operator*(const mref& a, const mref& b) { return apply([&](mpfr_ptr r) { return mpfr_mul(r, a.v_, b.v_, MPFR_RNDN); }); }
    friend mref operator/(const mref& a, const mref& b) { return apply([&](mpfr_ptr r) { return mpfr_div(r, a.v_, b.v_, MPFR_RNDN); }); }
    friend mref operator-(const mref& a) { return apply([&](mpfr_ptr r) { return mpfr_neg(r, a.v_, MPFR_RNDN); }); }
    friend mref sqrt_ext(const mref& a) { return apply([&](mpfr_ptr r) { return mpfr_sqrt(r, a.v_, MPFR_RNDN); }); }
    friend mref fabs_ext(const mref& a) { return apply([&](mpfr_ptr r) { return mpfr_abs(r, a.v_, MPFR_RNDN); }); }
    // Rounds once from 64 bits to double, overflow and double denormals included.
    friend double to_double(const mref& a) { return mpfr_get_d(a.v_, MPFR_RNDN); }
    friend bool operator<(const mref& a, const mref& b) { return mpfr_less_p(a.v_, b.v_); }
    friend bool operator>(const mref& a, const mref& b) { return mpfr_greater_p(a.v_, b.v_); }
    friend bool operator<=(const mref& a, const mref& b) { return mpfr_lessequal_p(a.v_, b.v_); }
    friend bool operator>=(const mref& a, const mref& b) { return mpfr_greaterequal_p(a.v_, b.v_); }
    friend bool operator==(const mref& a, const mref& b) { return mpfr_equal_p(a.v_, b.v_); }
    // Written as a negation so that a NaN operand gives true, as != does for floating point; the
    // other predicates give false for NaN.
    friend bool operator!=(const mref& a, const mref& b) { return !mpfr_equal_p(a.v_, b.v_); }

    // Same value, same sign (zeros too), or both NaN.
    bool same(ext x) const {
        mref e(x);
        if (mpfr_nan_p(v_) || mpfr_nan_p(e.v_)) return mpfr_nan_p(v_) && mpfr_nan_p(e.v_);
        return mpfr_equal_p(v_, e.v_) && mpfr_signbit(v_) == mpfr_signbit(e.v_);
    }

    std::string str() const {
        char s[64];
        mpfr_snprintf(s, sizeof s, "%.22Rg", v_);
        return s;
    }

private:
    mpfr_t v_;
};

// Sign and exponent word, then significand, in hex: 1.0 shows as 3fff:8000000000000000.
std::string show(ext x) {
    char s[48];
    cab::x87_bits b = x.to_x87();
    std::snprintf(s, sizeof s, "%04x:%016" PRIx64, b.se, b.m);
    return s;
}


// A failure's description, built only when a check fails: a string or a callable.
template <class F>
std::string label(const F& what) {
    // The branch has to be chosen at compile time: a plain string cannot be called, and a callable
    // does not convert to std::string.
    if constexpr (std::is_invocable<F>::value) return what();
    else return std::string(what);
}

// Tallies one group of comparisons and prints the count when it goes out of scope. Only the first
// eight failures are reported in full, but bad counts them all, so each test ends by expecting it
// to be 0.
struct checker {
    const char* kind;
    long count = 0, bad = 0;
    explicit checker(const char* k) : kind(k) {}
    ~checker() { std::printf("[ counts   ] %-14s %10ld compared\n", kind, count); }
    void fail(const std::string& what) {
        if (++bad <= 8) ADD_FAILURE() << kind << ": " << what;
    }
    template <class F>
    void result(const F& what, const mref& ref, ext x) {
        ++count;
        if (!ref.same(x)) fail(label(what) + ": mpfr " + ref.str() + " ext " + show(x));
        double rd = to_double(ref), xd = to_double(x);
        // NaNs of both sides pass whatever their payload. The rest is compared by bits, which also
        // tells -0 from +0.
        bool both_nan = rd != rd && xd != xd;
        if (!both_nan && dbits(rd) != dbits(xd)) fail(label(what) + ": to_double differs for " + ref.str());
    }
};

// The value (-1)^neg * m * 2^(e-63), e clamped to the finite range, denormal below e_min.
ext make(bool neg, int e, u64 m) {
    // m must have its top bit set. For e = 0 and m = top the exponent field is 16383 and the value
    // 1. For e = e_min - 1 the field is 0 and m moves right by one, which halves the value since
    // field 0 has the scale of field 1; bits shifted out are dropped.
    if (e > ext::e_max) e = ext::e_max;
    if (e < ext::e_den) e = ext::e_den;
    std::uint16_t s = neg ? 0x8000 : 0;
    if (e < ext::e_min) return ext::from_x87({s, m >> (ext::e_min - e)});
    return ext::from_x87({static_cast<std::uint16_t>(s | (e + 16383)), m});
}

// Seeded operand generator that favours the places where rounding goes wrong over uniform bits.
// below needs n above 0; between includes both ends.
struct source {
    std::mt19937_64 rng;
    explicit source(u64 seed) : rng(seed) {}
    u64 bits() { return rng(); }
    u64 below(u64 n) { return rng() % n; }
    int between(int lo, int hi) { return lo + static_cast<int>(below(static_cast<u64>(hi - lo + 1))); }
    // Every case keeps the top bit set, as make requires. In turn: few ones, few zeros, a run of k
    // trailing zeros, the two extremes, and uniform bits for the remaining two draws.
    u64 sig() {
        u64 x = rng();
        switch (below(6)) {
        case 0: return top | (x & rng() & rng());
        case 1: return ~(x & rng() & rng() & (top - 1));
        case 2: {
            int k = static_cast<int>(below(64));
            return (x | top) >> k << k;
        }
        case 3: return below(2) ? top : ~u64(0);
        default: return top | x;
        }
    }
    // Whole range, near overflow, around the denormal edge, around the range of double, and near
    // 1.
    int exponent() {
        switch (below(6)) {
        case 0: return between(ext::e_den, ext::e_max);
        case 1: return between(ext::e_max - 70, ext::e_max);
        case 2: return between(ext::e_den, ext::e_min + 140);
        case 3: return between(-1100, 1100);
        default: return between(-64, 64);
        }
    }
    ext special() {
        const ext v[] = {ext(0), -ext(0), ext::infinity(false), ext::infinity(true), ext::default_nan(),
                         make(false, ext::e_den, top), make(true, ext::e_max, ~u64(0))};
        return v[below(7)];
    }
    ext value() { return below(40) == 0 ? special() : make(below(2), exponent(), sig()); }
    // Picks b's exponent relative to a's, so that the pair interacts instead of one operand
    // swamping the other.
    ext partner(ext a) {
        if (below(40) == 0) return special();
        // Zeros, infinities and NaNs give no useful exponent, so 0 stands in.
        int ea = a.is_finite() && !a.is_zero() ? a.exponent() : 0, d;
        switch (below(8)) {
        // Close exponents, so that subtraction cancels leading bits.
        case 0: d = between(-2, 2); break;
        // About one significand width apart, where the smaller operand only decides the rounding.
        case 1: d = between(60, 68) * (below(2) ? 1 : -1); break;
        // b's exponent becomes ea + d, so the two exponents sum to about e_max and the product
        // lands at the overflow limit. With ea = 100, b gets about e_max - 100.
        case 2: d = between(ext::e_max - 2, ext::e_max + 2) - 2 * ea; break;
        // The same for products from below the smallest denormal up to the first normal numbers.
        case 3: d = between(ext::e_min - 70, ext::e_min + 2) - 2 * ea; break;
        case 4: return value();
        default: d = between(-40, 40); break;
        }
        return make(below(2), ea + d, sig());
    }
};

class extended_vs_mpfr : public ::testing::Test {
protected:
    // Set for each test, so that any one of them can run alone.
    void SetUp() override { mref::range(); }
};

TEST_F(extended_vs_mpfr, arithmetic_on_random_operands) {
    source src(8086);
    const char* names[] = {"+", "-", "*", "/", "sqrt"};
    for (int o = 0; o < 5; ++o) {
        checker c(names[o]);
        for (int i = 0; i < 250000; ++i) {
            ext a = src.value(), b = src.partner(a), x;
            mref ma(a), mb(b), r;
            switch (o) {
            case 0: x = a + b; r = ma + mb; break;
            case 1: x = a - b; r = ma - mb; break;
            case 2: x = a * b; r = ma * mb; break;
            case 3: x = a / b; r = ma / mb; break;
            default: x = sqrt(a); r = sqrt_ext(ma); break;
            }
            c.result([&] { return show(a) + " " + names[o] + " " + show(b); }, r, x);
            // Six comparisons packed into one number: a < b gives 1 + 4 + 32 = 37, and a NaN on
            // either side gives 32, only != being true.
            int ec = (a < b) | (a > b) << 1 | (a <= b) << 2 | (a >= b) << 3 | (a == b) << 4 | (a != b) << 5;
            int mc = (ma < mb) | (ma > mb) << 1 | (ma <= mb) << 2 | (ma >= mb) << 3 | (ma == mb) << 4 |
                     (ma != mb) << 5;
            if (ec != mc) c.fail("comparisons of " + show(a) + " and " + show(b));
        }
        EXPECT_EQ(c.bad, 0);
    }
}

// Exact midpoints: a plus half its last place, odd times odd with a 65-bit product, and
// the same products placed on the denormal grid; to_double at its own midpoints.
TEST_F(extended_vs_mpfr, ties) {
    source src(1985);
    checker c("ties");
    for (int i = 0; i < 100000; ++i) {
        int e = src.between(-100, 100);
        // The last place of a is 2^(e-63), so h with top is exactly half of it and with top | 1 a
        // hair more. For a = 1 and positive h, the first sum goes to the even 1, the second to 1 +
        // 2^-63.
        ext a = make(src.below(2), e, src.sig()), h = make(src.below(2), e - 64, src.below(2) ? top : top | 1);
        c.result("a + half", mref(a) + mref(h), a + h);
        u64 x = (u64(1) << 32 | src.bits() >> 32) | 1;
        // x is odd with 33 bits, and y is odd from about 2^64/x to 1.5 times that, so the product
        // is odd and mostly 65 bits long: its last bit is half a place.
        u64 ylo = top / x * 2 + 1, y = (ylo + src.bits() % (ylo / 2)) | 1;
        int xs = 63 - __builtin_clzll(x), ys = 63 - __builtin_clzll(y);
        int ex = src.below(2) ? src.between(-60, 60) : -8000 - src.between(0, 200);
        // For the tiny case the product is x*y * 2^(e_den - n) with n from 1 to 3. The denormal
        // step is 2^e_den, so n = 1 is an exact tie and 2 or 3 lie a quarter or an eighth of a
        // step off a grid point or a midpoint.
        int ey = ex < -1000 ? ext::e_den - src.between(1, 3) - ex + xs + ys : src.between(-60, 60);
        ext p = make(src.below(2), ex, x << __builtin_clzll(x)), q = make(src.below(2), ey, y << __builtin_clzll(y));
        c.result("odd * odd", mref(p) * mref(q), p * q);
        int de = src.below(2) ? src.between(-1090, -1023) : src.between(-1022, 1024);
        // Bits lost going to double: 64 - 53 = 11 for normal results, more for denormal ones,
        // whose last place stays at 2^-1074. At de = -1023 it is 12, at -1074 it is 63.
        int drop = de >= -1022 ? 11 : -1011 - de;
        u64 m = src.sig();
        // Clears the lost bits and sets the highest of them, which is the midpoint. From 64 on
        // there is no such bit and m stays as drawn.
        if (drop < 64) m = (m >> drop << drop) | (u64(1) << (drop - 1)) | top;
        ext t = make(src.below(2), de, m);
        // Both sides hold the same t; what is tested is the to_double comparison inside result.
        c.result("to_double tie", mref(t), t);
    }
    EXPECT_EQ(c.bad, 0);
}

TEST_F(extended_vs_mpfr, conversions_and_constants) {
    source src(12);
    checker c("conversions");
    for (int i = 0; i < 200000; ++i) {
        // The shift leaves 1 to 32 random bits, so small and large ints both occur; only a full 32
        // can give a negative one.
        int v = static_cast<int>(static_cast<std::uint32_t>(src.bits() >> src.between(32, 63)));
        c.result("int", mref(v), ext(v));
        u64 db = src.bits();
        if (src.below(4) == 0) db &= ~(u64(0x7ff) << 52);  // denormal doubles
        double d;
        std::memcpy(&d, &db, 8);
        c.result("double", mref(d), ext(d));
    }
    c.result("1e-9L", mref::parse("1e-9"), cab::ext_eps9);
    c.result("0.5L", mref(0.5), cab::ext_half);
    EXPECT_EQ(c.bad, 0);
}

// The search's computations, written once for ext and for the MPFR reference.
template <class R>
void chain(const int* k, double lo, double hi, std::vector<double>& out) {
    // Each to_double marks a value narrowed to double before its next use, while uu, nw, det and
    // ck stay wide. Moving a narrowing changes the rounding being compared. For u = 3, v = 4: uu =
    // 25, norm = 5, nu = 0.6 as a double.
    out.clear();
    int u = k[0], v = k[1], w = k[2], aj = k[3], bj = k[4], cj = k[5];
    R uu = R(u) * R(u) + R(v) * R(v);
    R root_uu = sqrt_ext(uu);
    double norm = to_double(root_uu);
    double nu = to_double(R(u) / R(norm)), nv = to_double(R(v) / R(norm));
    R nw = R(w) / R(norm);
    R det = R(nu) * R(bj) - R(aj) * R(nv);
    double delta = to_double((R(lo) + R(hi)) * R(0.5));
    double plus = to_double(nw + R(delta)), minus = to_double(nw - R(delta));
    R ck = R(cj);
    double term = to_double(R(nv) * -ck);
    out.insert(out.end(), {norm, nu, nv, to_double(nw), to_double(det), delta, plus, minus, term,
                           to_double((R(nu) * -ck - R(aj) * -R(plus)) / det),
                           to_double((-R(minus) * R(bj) - R(term)) / det),
                           to_double(fabs_ext(det) / sqrt_ext(uu))});
}

TEST_F(extended_vs_mpfr, search_shaped_chains) {
    source src(1234);
    checker c("chains");
    std::vector<double> ref, em;
    int k[6];
    for (int i = 0; i < 40000; ++i) {
        int range = static_cast<int>(src.below(3));
        // Small coefficients, 16-bit ones or full ints. det can be zero, and the infinities or
        // NaNs from dividing by it are compared too.
        for (int& x : k)
            x = range == 0 ? src.between(-100, 100)
                : range == 1 ? src.between(-32767, 32767)
                             : static_cast<int>(static_cast<std::uint32_t>(src.bits()));
        // With u and v both 0, norm would be 0 and the quotients by it would no longer test
        // rounding.
        if (k[0] == 0 && k[1] == 0) k[0] = 1;
        double lo = static_cast<double>(src.below(1000000100)), hi = 1000000100.0;
        chain<mref>(k, lo, hi, ref);
        chain<ext>(k, lo, hi, em);
        for (size_t j = 0; j < ref.size(); ++j) {
            ++c.count;
            bool both_nan = ref[j] != ref[j] && em[j] != em[j];
            // The index is the position in chain's output list, 0 for norm.
            if (!both_nan && dbits(ref[j]) != dbits(em[j])) c.fail("output " + std::to_string(j));
        }
    }
    EXPECT_EQ(c.bad, 0);
}

}  // namespace

#else

// Keeps the suite name visible as skipped, so a build lacking MPFR does not look like a pass.
TEST(extended_vs_mpfr, needs_mpfr) { GTEST_SKIP() << "built without CAB_HAVE_MPFR"; }

#endif
