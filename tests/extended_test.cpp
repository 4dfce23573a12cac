// extended_test: cab::ext against the x87 long double of this machine, bit for bit.
//
// Every operation runs on both types from the same 80-bit operands; the 80-bit results
// (sign, exponent, significand, NaN payloads included) and their roundings to double
// must be identical, as must every comparison. Operands are seeded random values of
// every magnitude and significand shape plus constructed hard cases: exact ties, carries,
// cancellation, denormal and overflowing results, exact and near quotients and roots,
// integer edges, and chains written like the search's key computations (the same
// template code instantiated for both types); and the fused double-by-int products and
// their difference (ext::mul_int, ext::mul_sub) and the search's numerators built on them
// (neg_mul_sub, mul_sub_rounded) against the expressions they stand for. Needs x86 where
// long double is the x87 type; elsewhere the suite is skipped (extended_mpfr_test is the
// reference there).
// Cost: some ten million operations, a few seconds in an optimised build.

#include "nearest_crossing/extended.hpp"
#include "plain/x87_hardware.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <limits>
#include <cstdio>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#if CAB_X87_NATIVE

namespace {

using namespace x87_hardware;

using cab::ext;
using cab::x87_bits;
using u64 = std::uint64_t;
const u64 top = u64(1) << 63;





bool same(x87_bits a, x87_bits b) { return a.se == b.se && a.m == b.m; }

std::string show(x87_bits b) {
    char s[40];
    std::snprintf(s, sizeof s, "%04x:%016" PRIx64, b.se, b.m);
    return s;
}

// An 80-bit value from sign, unbiased exponent and normalised significand, with the
// exponent clamped into the finite range; below e_min it becomes the denormal that
// keeps the significand's top bits.
x87_bits make(bool neg, int e, u64 m) {
    std::uint16_t s = neg ? 0x8000 : 0;
    if (e > ext::e_max) e = ext::e_max;
    if (e < ext::e_den) e = ext::e_den;
    if (e < ext::e_min) return {s, m >> (ext::e_min - e)};
    return {static_cast<std::uint16_t>(s | (e + 16383)), m};
}

const x87_bits pos_inf{0x7fff, top}, neg_inf{0xffff, top};

// Tallies operations per kind and reports the first mismatches in full.
// A failure's description, built only when a check fails: a string or a callable.
template <class F>
std::string label(const F& what) {
    if constexpr (std::is_invocable<F>::value) return what();
    else return std::string(what);
}

struct checker {
    const char* kind;
    long count = 0, bad = 0;

    explicit checker(const char* k) : kind(k) {}
    ~checker() { std::printf("[ counts   ] %-14s %10ld compared\n", kind, count); }

    void fail(const std::string& what) {
        if (++bad <= 8) ADD_FAILURE() << kind << ": " << what;
    }

    // One result on both types, and its rounding to double.
    template <class F>
    void result(const F& what, long double hw, ext x) {
        ++count;
        // Through memory, so that the compiler cannot fold (double)(long double)d to d,
        // which would skip the quieting of a signalling NaN.
        volatile long double kept = hw;
        hw = kept;
        x87_bits h = bits_of(hw), e = x.to_x87();
        if (!same(h, e)) fail(label(what) + " x87 " + show(h) + " ext " + show(e));
        u64 hd = dbits(static_cast<double>(hw)), ed = dbits(to_double(x));
        if (hd != ed) {
            char s[80];
            std::snprintf(s, sizeof s, " to_double x87 %016" PRIx64 " ext %016" PRIx64, hd, ed);
            fail(label(what) + " of " + show(h) + s);
        }
    }
};

enum op { add, sub, mul, quo, root, neg, fab };
const char* op_name[] = {"+", "-", "*", "/", "sqrt", "neg", "fabs"};

// Applies o to both types from the bits, checks result and comparisons.
void run(checker& c, op o, x87_bits a, x87_bits b) {
    volatile long double va = to_ld(a), vb = to_ld(b);
    long double la = va, lb = vb, lr = 0;
    ext xa = ext::from_x87(a), xb = ext::from_x87(b), xr;
    switch (o) {
    case add: lr = la + lb; xr = xa + xb; break;
    case sub: lr = la - lb; xr = xa - xb; break;
    case mul: lr = la * lb; xr = xa * xb; break;
    case quo: lr = la / lb; xr = xa / xb; break;
    case root: lr = std::sqrt(la); xr = sqrt(xa); break;
    case neg: lr = -la; xr = -xa; break;
    case fab: lr = std::fabs(la); xr = fabs(xa); break;
    }
    c.result([&] { return show(a) + " " + op_name[o] + " " + show(b); }, lr, xr);
    int hc = (la < lb) | (la > lb) << 1 | (la <= lb) << 2 | (la >= lb) << 3 | (la == lb) << 4 |
             (la != lb) << 5;
    int ec = (xa < xb) | (xa > xb) << 1 | (xa <= xb) << 2 | (xa >= xb) << 3 | (xa == xb) << 4 |
             (xa != xb) << 5;
    if (hc != ec) c.fail("comparisons of " + show(a) + " and " + show(b));
}

// Seeded operands: significands of many shapes, exponents of many ranges.
struct source {
    std::mt19937_64 rng;
    explicit source(u64 seed) : rng(seed) {}

    u64 bits() { return rng(); }
    u64 below(u64 n) { return rng() % n; }
    int between(int lo, int hi) { return lo + static_cast<int>(below(static_cast<u64>(hi - lo + 1))); }

    u64 sig() {
        u64 x = rng();
        switch (below(8)) {
        case 0: return top | (x & rng() & rng());             // sparse
        case 1: return ~(x & rng() & rng() & (top - 1));      // dense
        case 2: return top | (x >> below(64) << below(64));   // a short or a shifted run
        case 3: {                                             // few significant bits
            int k = static_cast<int>(below(64));
            return (x | top) >> k << k;
        }
        case 4: {                                             // one run of ones
            int lo = static_cast<int>(below(63)), len = static_cast<int>(below(64 - lo));
            return top | (((u64(1) << len) - 1) << lo);
        }
        case 5: {
            const u64 fixed[] = {top, ~u64(0), top | 1, ~u64(0) - 1, top | (top >> 1), (top >> 1) | top | 1};
            return fixed[below(6)];
        }
        default: return top | x;
        }
    }

    int exponent() {
        switch (below(8)) {
        case 0: return between(ext::e_den, ext::e_max);
        case 1: return between(ext::e_max - 70, ext::e_max);
        case 2: return between(ext::e_den, ext::e_min + 140);
        case 3: return between(-1100, 1100);
        case 4: return between(-80, 80);
        default: return between(-8, 8);
        }
    }

    x87_bits special() {
        switch (below(8)) {
        case 0: return {static_cast<std::uint16_t>(below(2) << 15), 0};
        case 1: return below(2) ? pos_inf : neg_inf;
        case 2: return {static_cast<std::uint16_t>(0x7fff | below(2) << 15), top | (top >> 1) | (bits() >> below(64))};
        case 3: return {static_cast<std::uint16_t>(0x7fff | below(2) << 15), top | 1 | (bits() >> 2)};  // signalling
        case 4: return {static_cast<std::uint16_t>(below(2) << 15), 1 + (bits() >> below(64) >> 1)};  // denormal
        default: return make(below(2), below(2) ? ext::e_max : ext::e_min, below(2) ? ~u64(0) : top);
        }
    }

    x87_bits value() {
        if (below(40) == 0) return special();
        return make(below(2), exponent(), sig());
    }

    // b's exponent placed against a's: equal, neighbours, the alignment edges of the
    // adder, or with a sum or difference near the ends of the range.
    x87_bits partner(x87_bits a) {
        if (below(40) == 0) return special();
        int ea = (a.se & 0x7fff) - 16383;
        int d;
        switch (below(10)) {
        case 0: d = 0; break;
        case 1: d = between(-2, 2); break;
        case 2: d = between(60, 68) * (below(2) ? 1 : -1); break;
        case 3: d = between(124, 130) * (below(2) ? 1 : -1); break;
        case 4: d = between(ext::e_max - 2, ext::e_max + 2) - 2 * ea; break;  // products near overflow
        case 5: d = between(ext::e_min - 70, ext::e_min + 2) - 2 * ea; break;  // near underflow
        case 6: d = 2 * ea - between(ext::e_max - 2, ext::e_max + 2); break;  // quotients near overflow
        case 7: return value();
        default: d = between(-40, 40); break;
        }
        return make(below(2), ea + d, sig());
    }
};

TEST(extended_vs_hardware, random_operands) {
    source src(20240611);
    for (op o : {add, sub, mul, quo}) {
        checker c(op_name[o]);
        for (int i = 0; i < 500000; ++i) {
            x87_bits a = src.value();
            run(c, o, a, src.partner(a));
        }
        EXPECT_EQ(c.bad, 0);
    }
    checker c("sqrt/neg/fabs");
    for (int i = 0; i < 400000; ++i) {
        x87_bits a = src.value();
        run(c, static_cast<op>(root + i % 3), a, a);
    }
    EXPECT_EQ(c.bad, 0);
}

// Every special and boundary value against every other, for every operation.
TEST(extended_vs_hardware, special_values_crossed) {
    std::vector<x87_bits> v = {
        {0, 0}, {0x8000, 0}, pos_inf, neg_inf,
        {0x7fff, 0xc000000000000000}, {0xffff, 0xc000000000000000},  // default NaN, both signs
        {0x7fff, 0xc000000000000123}, {0xffff, 0xc000000000000123}, {0x7fff, 0xc000000000000456},
        {0x7fff, 0x8000000000000123}, {0xffff, 0x8000000000000999},  // signalling
        {0, 1}, {0x8000, 1}, {0, top - 1}, {0, 0x4000000000000000},  // denormals
        make(false, ext::e_min, top), make(true, ext::e_min, ~u64(0)),
        make(false, ext::e_max, ~u64(0)), make(true, ext::e_max, top),
        make(false, 0, top), make(true, 0, top), make(false, 1, top | (top >> 1)),
        make(false, -1, top | 1), make(false, 1023, ~u64(0)), make(false, -1022, top),
        make(false, -1074, top), make(false, -1075, top), make(false, -1075, top | 1),
    };
    checker c("special");
    for (x87_bits a : v)
        for (x87_bits b : v)
            for (op o : {add, sub, mul, quo, root, neg, fab}) run(c, o, a, b);
    EXPECT_EQ(c.bad, 0);
}

// Exact midpoints between neighbours, and values just beside them.
TEST(extended_vs_hardware, rounding_ties) {
    source src(77);
    checker c("ties");
    for (int i = 0; i < 200000; ++i) {
        bool ng = src.below(2);
        int e = src.below(4) == 0 ? src.exponent() : src.between(-100, 100);
        u64 m = src.sig();
        // Half a unit of a's last place, a little more or less, of either sign.
        u64 hm = src.below(3) == 0 ? top : src.below(2) ? top | 1 : top | (src.bits() >> 1);
        x87_bits a = make(ng, e, m), h = make(src.below(2), e - 64, hm);
        run(c, add, a, h);
        run(c, sub, a, h);
        run(c, add, a, make(ng, e - 65 + static_cast<int>(src.below(3)), src.sig()));
        // Same exponents: a 65-bit sum whose dropped bit is a's parity against b's.
        run(c, add, a, make(ng, e, src.sig()));
        // Odd times odd with a 65-bit product is an exact tie: x in [2^32, 2^33).
        u64 x = (u64(1) << 32 | src.bits() >> 32) | 1;
        u64 ylo = (u64(1) << 63) / x * 2 + 1, y = (ylo + (src.bits() % (ylo / 2))) | 1;
        int ex = src.between(-60, 60), ey = src.between(-60, 60);
        run(c, mul, make(src.below(2), ex, x << __builtin_clzll(x)), make(src.below(2), ey, y << __builtin_clzll(y)));
        // The same with the product x*y * 2^(e_den - k) on the denormal grid: a tie for
        // k = 1, a random remainder below that.
        int k = src.below(3) == 0 ? 1 : src.between(1, 70);
        int xs = 63 - __builtin_clzll(x), ys = 63 - __builtin_clzll(y);
        int ex2 = -8000 - src.between(0, 200);
        int ey2 = ext::e_den - k - ex2 + xs + ys;  // make(e, x << clz) is x * 2^(e - xs)
        run(c, mul, make(src.below(2), ex2, x << __builtin_clzll(x)),
            make(src.below(2), ey2, y << __builtin_clzll(y)));
    }
    // to_double: the 11 dropped bits at, beside and around one half, in the normal, the
    // denormal and the overflowing double range.
    for (int i = 0; i < 200000; ++i) {
        int e;
        switch (src.below(4)) {
        case 0: e = src.between(-1022, 1023); break;
        case 1: e = src.between(-1090, -1023); break;
        case 2: e = src.between(1020, 1025); break;
        default: e = src.between(-1080, -1060); break;
        }
        int drop = e >= -1022 ? 11 : -1011 - e;  // bits below the double's last place
        u64 m = src.sig();
        if (drop < 64) {
            u64 half = u64(1) << (drop - 1);
            u64 pick[] = {half, half - 1, half + 1, 0, (half << 1) - 1};
            m = (m >> drop << drop) | pick[src.below(5)];
            if (drop == 63) m |= top;
        }
        x87_bits a = make(src.below(2), e, m | top);
        run(c, neg, a, a);
    }
    EXPECT_EQ(c.bad, 0);
}

// Differences of nearly equal values, across a binade edge too.
TEST(extended_vs_hardware, cancellation) {
    source src(31337);
    checker c("cancellation");
    for (int i = 0; i < 300000; ++i) {
        int e = src.below(8) == 0 ? src.exponent() : src.between(-64, 64);
        u64 m = src.sig();
        bool ng = src.below(2);
        int k = static_cast<int>(src.below(64));
        // b: a with low bits changed.
        u64 mb = m ^ (src.bits() >> k);
        run(c, sub, make(ng, e, m), make(ng, e, mb | top));
        run(c, add, make(ng, e, m), make(!ng, e, mb | top));
        // b just below a's binade: a = 2^63 + small, b = a - d normalised one place down.
        u64 am = top | (src.bits() >> 1 >> k), d = 1 + (src.bits() >> src.below(64) >> 1);
        if (d < am) {
            u64 bm = am - d;
            int z = __builtin_clzll(bm);
            run(c, sub, make(ng, e, am), make(ng, e - z, bm << z));
        }
    }
    EXPECT_EQ(c.bad, 0);
}

// Quotients exact or next to a rounding point, quotients out of range, roots of exact
// squares and of their neighbours.
TEST(extended_vs_hardware, quotients_and_roots) {
    source src(4242);
    checker c("quotient/root");
    auto norm = [](bool ng, int scale, u64 v) {
        if (v == 0) return x87_bits{static_cast<std::uint16_t>(ng ? 0x8000 : 0), 0};
        int z = __builtin_clzll(v);
        return make(ng, scale + 63 - z, v << z);
    };
    for (int i = 0; i < 200000; ++i) {
        u64 b = (src.bits() >> 32) | 1, q = src.bits() >> 33;
        u64 r = src.below(3) == 0 ? 0 : src.bits() % b;
        int s = src.between(-40, 40);
        run(c, quo, norm(src.below(2), s, q * b + r), norm(src.below(2), src.between(-40, 40), b));
        // Significands a few units apart: integer quotients at the ends of [2^63, 2^64).
        u64 bm = src.sig() | 4, am = src.below(2) ? bm - src.below(4) : bm + src.below(4);
        if (am & top) run(c, quo, make(src.below(2), src.between(-5, 5), am), make(false, src.between(-5, 5), bm));
        // Huge over tiny and tiny over huge.
        run(c, quo, make(src.below(2), src.between(ext::e_max - 80, ext::e_max), src.sig()),
            make(src.below(2), src.between(ext::e_den, -100), src.sig()));
        run(c, quo, make(src.below(2), src.between(ext::e_den, ext::e_min + 80), src.sig()),
            make(src.below(2), src.between(0, 100), src.sig()));
        // Roots: r^2 exactly, beside it, and around (r + 1/2)^2, at even and odd scales.
        u64 root_ = src.bits() >> 32;
        u64 sq = root_ * root_;
        u64 pick[] = {sq, sq + 1, sq - 1, sq + root_, sq + root_ + 1};
        int sc = src.between(-200, 200);
        x87_bits v = norm(false, sc, pick[src.below(5)]);
        run(c, root, v, v);
    }
    EXPECT_EQ(c.bad, 0);
}


// Integer and double operands load exactly on both types.
TEST(extended_vs_hardware, conversions) {
    source src(99);
    checker c("conversions");
    const int ints[] = {0, 1, -1, 2, -2, 2147483647, -2147483647 - 1, 2147483646, -2147483647,
                        1 << 30, -(1 << 30), 16777217, -16777217, 32767, -32768};
    for (int i : ints) {
        c.result([&] { return "int " + std::to_string(i); }, static_cast<long double>(i), ext(i));
        for (int j : ints) {
            c.result("int product", static_cast<long double>(i) * j, ext(i) * j);
            c.result("int squares", static_cast<long double>(i) * i + static_cast<long double>(j) * j,
                     ext(i) * i + ext(j) * j);
        }
    }
    const long long lls[] = {0, -1, 9223372036854775807LL, -9223372036854775807LL - 1,
                             9007199254740993LL, -9007199254740993LL, 4611686018427387905LL};
    for (long long v : lls) c.result([&] { return "long long " + std::to_string(v); }, static_cast<long double>(v), ext(v));
    const u64 dspecial[] = {0, top, 1, top | 1, 0x000fffffffffffff, 0x0010000000000000,
                            0x7fefffffffffffff, 0x7ff0000000000000, 0xfff0000000000000,
                            0x7ff8000000000000, 0xfff8000000000001, 0x7ff0000000000001,
                            0x7ff4000000000000, 0x3ff0000000000000, 0x3e112e0be826d695};
    for (u64 b : dspecial) {
        double d = from_dbits(b);
        c.result([&] { return "double bits " + std::to_string(b); }, static_cast<long double>(d), ext(d));
    }
    for (int i = 0; i < 300000; ++i) {
        int v = static_cast<int>(static_cast<std::uint32_t>(src.bits() >> src.between(32, 63)));
        c.result([&] { return "int " + std::to_string(v); }, static_cast<long double>(v), ext(v));
        long long w = static_cast<long long>(src.bits() >> src.below(64));
        if (src.below(2)) w = -w;
        c.result([&] { return "long long " + std::to_string(w); }, static_cast<long double>(w), ext(w));
        unsigned long long uw = src.bits() >> src.below(64);
        c.result([&] { return "unsigned " + std::to_string(uw); }, static_cast<long double>(uw), ext(uw));
        // Doubles of every class: random bits hit denormals, infinities and NaNs with
        // and without the quiet bit through the exponent draw.
        u64 db = src.bits();
        if (src.below(4) == 0) db = (db & ~(u64(0x7ff) << 52)) | (src.below(2) ? 0 : u64(0x7ff) << 52);
        double d = from_dbits(db);
        c.result([&] { return "double bits " + std::to_string(db); }, static_cast<long double>(d), ext(d));
        // Mixed operands load first, as the x87 does.
        volatile double vd = d;
        long double ld = static_cast<long double>(v) * 0.75L;
        ext xd = ext(v) * cab::ext_half + ext(v) * 0.25;
        c.result("mixed", ld * vd + vd / ld - vd, xd * vd + vd / xd - vd);
    }
    EXPECT_EQ(c.bad, 0);
}

long double eps_like(long double) { return 1e-9L; }
ext eps_like(ext) { return cab::ext_eps9; }
long double half_like(long double) { return 0.5L; }
ext half_like(ext) { return cab::ext_half; }

// The search's computations, written once for both types: the query normalisation,
// the edge keys, the crossing of two lines, the distance tests and the strip midpoint.
// Every rounding to double and every comparison comes out; the two runs must agree.
template <class R>
void chain(const int* k, double lo, double hi, std::vector<double>& out) {
    out.clear();
    auto put = [&](R x) { out.push_back(cab::to_double(x)); };
    int u = k[0], v = k[1], w = k[2], aj = k[3], bj = k[4], cj = k[5];
    R uu = static_cast<R>(u) * u + static_cast<R>(v) * v;
    R root_uu = cab::sqrt_ext(uu);
    double norm = cab::to_double(root_uu);
    double nu = cab::to_double(u / static_cast<R>(norm));
    double nv = cab::to_double(v / static_cast<R>(norm));
    R nw = w / static_cast<R>(norm);
    out.insert(out.end(), {norm, nu, nv});
    put(nw);
    R det = static_cast<R>(nu) * bj - static_cast<R>(aj) * nv;
    put(det);
    out.push_back(cab::fabs_ext(det) < eps_like(R()));
    double delta = cab::to_double((static_cast<R>(lo) + hi) * half_like(R()));
    double plus = cab::to_double(nw + delta), minus = cab::to_double(nw - delta);
    out.insert(out.end(), {delta, plus, minus});
    R ck = cj;
    put((nu * -ck - aj * -static_cast<R>(plus)) / det);
    double term = cab::to_double(nv * -ck);
    out.push_back(term);
    put((-static_cast<R>(minus) * bj - term) / det);
    double a1 = k[6], b1 = k[7], c1 = k[8], a2 = k[9], b2 = k[10], c2 = k[11];
    R det2 = static_cast<R>(a1) * b2 - static_cast<R>(a2) * b1;
    out.push_back(cab::fabs_ext(det2) < eps_like(R()));
    double x = cab::to_double((-static_cast<R>(c1) * b2 - static_cast<R>(b1) * -c2) / det2);
    double y = cab::to_double((static_cast<R>(a1) * -c2 - static_cast<R>(a2) * -c1) / det2);
    out.insert(out.end(), {x, y});
    R d = cab::fabs_ext(static_cast<R>(u) * x + static_cast<R>(v) * y + w);
    put(d);
    double best = 1e200;
    out.push_back(d < best);
    out.push_back(d <= static_cast<R>(plus));
    put(d / cab::sqrt_ext(uu));
}

TEST(extended_vs_hardware, search_shaped_chains) {
    source src(2718);
    checker c("chains");
    std::vector<double> hw, em;
    int k[12];
    for (int i = 0; i < 200000; ++i) {
        int range = static_cast<int>(src.below(4));
        for (int& x : k) {
            switch (range) {
            case 0: x = src.between(-100, 100); break;
            case 1: x = src.between(-32767, 32767); break;
            case 2: x = static_cast<int>(static_cast<std::uint32_t>(src.bits())); break;
            default: {
                const int edge[] = {0, 1, -1, 2147483647, -2147483647 - 1, 46340, -46341};
                x = src.below(2) ? edge[src.below(7)] : src.between(-1000000, 1000000);
            }
            }
        }
        if (src.below(8) == 0) k[1] = 0;                            // a vertical query
        if (src.below(8) == 0) { k[9] = k[6]; k[10] = k[7]; }  // parallel lines
        if (k[0] == 0 && k[1] == 0) k[0] = 1;
        double lo = static_cast<double>(src.below(1000000100)) * (src.below(2) ? 1 : 1e-6);
        double hi = src.below(2) ? 1000000100.0 : std::nextafter(lo, 2e9);
        chain<long double>(k, lo, hi, hw);
        chain<ext>(k, lo, hi, em);
        for (size_t j = 0; j < hw.size(); ++j) {
            ++c.count;
            // The compiler may rewrite a - b * -c as a + b * c inside an expression, which
            // changes the sign of a NaN passing through: NaNs match by being NaNs.
            if (dbits(hw[j]) != dbits(em[j]) && !(hw[j] != hw[j] && em[j] != em[j])) {
                char s[160];
                std::snprintf(s, sizeof s, "output %zu: x87 %.20g ext %.20g (k0=%d k1=%d k2=%d k3=%d k4=%d)", j,
                              hw[j], em[j], k[0], k[1], k[2], k[3], k[4]);
                c.fail(s);
            }
        }
    }
    EXPECT_EQ(c.bad, 0);
}

// Doubles for the fused double-by-int routines: unit normals as the search makes them,
// values near 1, tiny and huge ones, short significands (exact products, ties), and the
// special values now and then.
struct dsource {
    source src;
    explicit dsource(u64 seed) : src(seed) {}

    double value() {
        double d = 0;
        switch (src.below(10)) {
        case 0: {
            double u = static_cast<double>(src.between(-32767, 32767)), v = static_cast<double>(src.between(-32767, 32767));
            double n = std::sqrt(u * u + v * v);
            d = n == 0 ? 1 : u / n;
            break;
        }
        case 1: d = 1 - static_cast<double>(src.below(8)) * 0x1p-53; break;
        case 2: d = 1 + static_cast<double>(src.below(8)) * 0x1p-52; break;
        case 3: d = std::ldexp(static_cast<double>(src.bits() >> src.between(11, 63)) + 1, src.between(-1100, 1000)); break;
        case 4: d = std::ldexp(static_cast<double>(src.bits() >> 11), -53 - static_cast<int>(src.below(40))); break;
        case 5: {
            const double edge[] = {0.0, -0.0, 1.0, -1.0, 0x1p-1022, 0x1p-1074, 0x1.fffffffffffffp+1023, 1e-9,
                                   0.5, 0x1.fffffffffffffp-1, std::numeric_limits<double>::infinity(), std::nan("")};
            d = edge[src.below(12)];
            break;
        }
        case 6: d = from_dbits(src.bits()); break;  // any bits: denormals, NaN payloads
        default: d = from_dbits((src.bits() & 0x800fffffffffffffULL) | (u64(src.between(900, 1100)) << 52)); break;
        }
        return src.below(2) ? -d : d;
    }

    int integer() {
        switch (src.below(6)) {
        case 0: return src.between(-100, 100);
        case 1: return src.between(-32767, 32767);
        case 2: {
            const int edge[] = {0, 1, -1, 2147483647, -2147483647 - 1, -2147483647, 46341, 1 << 30, (1 << 30) + 1};
            return edge[src.below(9)];
        }
        case 3: return static_cast<int>(static_cast<std::uint32_t>(src.bits() >> src.below(32)) | 1u);
        default: return static_cast<int>(static_cast<std::uint32_t>(src.bits()));
        }
    }
};

// x * b and x * b - a * y, each rounding once at 64 bits, in hardware, against the
// fused routines; and the fused routine's own result against ext's general operations.
void fused(checker& c, double x, int b, int a, double y) {
    volatile double vx = x, vy = y;
    volatile int vb = b, va = a;
    long double p = static_cast<long double>(vx) * vb;
    c.result([&] { return "mul_int " + std::to_string(b) + " of " + std::to_string(dbits(x)); }, p,
             ext::mul_int(x, b));
    long double r = static_cast<long double>(va) * vy;
    long double d = p - r;
    auto what = [&] {
        char s[120];
        std::snprintf(s, sizeof s, "mul_sub %a * %d - %d * %a", x, b, a, y);
        return std::string(s);
    };
    c.result(what, d, ext::mul_sub(x, b, a, y));
    c.result(what, d, cab::mul_sub<ext>(x, b, a, y));
    if (!same(ext::mul_sub(x, b, a, y).to_x87(), (ext(x) * ext(b) - ext(a) * ext(y)).to_x87())) c.fail(what() + " against ext");
}

TEST(extended_vs_hardware, fused_double_by_int) {
    dsource src(31415);
    checker c("mul_int/sub");
    for (int i = 0; i < 3000000; ++i) fused(c, src.value(), src.integer(), src.integer(), src.value());
    // The search's own shape: a unit normal against line coefficients.
    for (int i = 0; i < 1000000; ++i) {
        double u = static_cast<double>(src.integer()), v = static_cast<double>(src.integer());
        double n = std::sqrt(u * u + v * v);
        if (n == 0) continue;
        fused(c, u / n, src.integer(), src.integer(), v / n);
    }
    EXPECT_EQ(c.bad, 0);
}

#ifdef __SIZEOF_INT128__
__extension__ typedef unsigned __int128 wide;
#endif

// Products halfway between two 64-bit values (and one unit of 2^-k either side of it),
// differences that tie at 53 bits after rounding at 64, exact cancellation and zeros.
TEST(extended_vs_hardware, fused_double_by_int_edges) {
    source src(161803);
    checker c("fused edges");
    // The constructions below need 128-bit integers; 32-bit targets (i686) leave them to
    // the 64-bit builds, which run this test in both ways of the type's 128-bit arithmetic.
#ifdef __SIZEOF_INT128__
    int ties = 0;
    while (ties < 200000) {
        // An odd 53-bit-or-shorter m and an odd b whose product has n >= 65 bits; shifted
        // together by n - 65 bits, the product drops n - 64 bits, exactly 100...0.
        u64 mo = (src.bits() >> src.between(11, 40)) | 1, bo = (src.bits() >> src.between(33, 60)) | 1;
        const wide pr = static_cast<wide>(mo) * bo;
        int n = 128 - (pr >> 64 ? __builtin_clzll(static_cast<u64>(pr >> 64)) : 64 + __builtin_clzll(static_cast<u64>(pr)));
        int lm = 64 - __builtin_clzll(mo), lb = 64 - __builtin_clzll(bo);
        if (n < 65) continue;
        int shift = n - 65, room_m = 53 - lm, room_b = 31 - lb;
        if (shift > room_m + room_b) continue;
        int i = std::min(shift, room_m);
        int j = shift - i;
        ++ties;
        u64 m = mo << i;
        long long bb = static_cast<long long>(bo << j);
        for (int nudge = -1; nudge <= 1; ++nudge) {
            double x = std::ldexp(static_cast<double>(m + static_cast<u64>(nudge) * (m > 1)), src.between(-60, 60));
            int b = static_cast<int>(bb) * (src.below(2) ? 1 : -1);
            if (src.below(2)) x = -x;
            fused(c, x, b, src.between(-3, 3), x);
            fused(c, x, b, b, x);                              // cancels to zero exactly
            fused(c, x, b, 1, std::ldexp(x, 30 - src.between(0, 100)));
        }
    }
    // Products just below a power of two, 2^n - d with d at most half a unit at 64 bits:
    // they round up into the next binade. m = (2^n - 1) / b for b in (2^(n-53), 2^(n-52)].
    for (int found = 0; found < 3000;) {
        int n = src.between(66, 83);
        u64 lo = u64(1) << (n - 53);
        u64 b = lo + 1 + src.below(lo);
        const wide big = (static_cast<wide>(1) << n) - 1;
        u64 m = static_cast<u64>(big / b);
        u64 d = static_cast<u64>(big + 1 - static_cast<wide>(m) * b);
        if (d > (u64(1) << (n - 65))) continue;
        ++found;
        double x = std::ldexp(static_cast<double>(m), src.between(-100, 100));
        int bi = static_cast<int>(static_cast<long long>(b) * (src.below(2) ? 1 : -1));
        fused(c, src.below(2) ? -x : x, bi, src.between(-5, 5), std::ldexp(x, -src.between(0, 70)));
    }
    // Products that nearly cancel: m * b - m' * a = k for small k (from Bezout's
    // identity for coprime a, b), so that they round to the same or neighbouring 64-bit
    // values and the difference loses all its leading bits.
    for (int found = 0; found < 20000;) {
        long long a = static_cast<long long>(src.below(u64(1) << src.between(2, 31)) | 1);
        long long b = static_cast<long long>(src.below(u64(1) << src.between(2, 31)) | 1);
        // Extended Euclid: s0 * b == r0 (mod a), r0 the greatest common divisor.
        long long r0 = b, r1 = a, s0 = 1, s1 = 0;
        while (r1 != 0) {
            long long q = r0 / r1, r2 = r0 - q * r1, s2 = s0 - q * s1;
            r0 = r1;
            r1 = r2;
            s0 = s1;
            s1 = s2;
        }
        if (r0 != 1 || a > 2147483647 || b > 2147483647) continue;
        // s0 * b == 1 (mod a), so m = k * s0 (mod a) plus a multiple of a (up to 53
        // bits) gives m * b - k a multiple of a: m' = (m * b - k) / a.
        const u64 k = src.below(4), ua = static_cast<u64>(a);
        const u64 lim = u64(1) << src.between(40, 53);
        if (2 * ua > lim) continue;
        wide m = (static_cast<wide>((s0 % a + a) % a) * k) % ua;
        m += static_cast<wide>(src.below((lim - static_cast<u64>(m)) / ua)) * ua;
        const wide mp = (m * static_cast<u64>(b) - k) / ua;
        if (m == 0 || mp == 0 || mp >= (static_cast<wide>(1) << 53)) continue;
        ++found;
        int sc = src.between(-40, 40);
        double x = std::ldexp(static_cast<double>(static_cast<u64>(m)), sc), y = std::ldexp(static_cast<double>(static_cast<u64>(mp)), sc);
        bool ng = src.below(2);
        fused(c, ng ? -x : x, static_cast<int>(b), static_cast<int>(a), ng ? -y : y);
        fused(c, ng ? -y : y, static_cast<int>(a), static_cast<int>(b), ng ? -x : x);
    }
#endif
    // 1 + 2^-53 + t: a tie at 53 bits once rounded at 64 (t = 2^-64 rounds to even
    // there, then to even again), or just off one.
    const double t[] = {0, 0x1p-64, -0x1p-64, 0x1p-63, 0x1p-65, 0x1p-80};
    for (double base : {1.0, 0.5, -1.0, 0x1p-30})
        for (double w : t)
            for (int b : {1, 2, 3, -1, 2147483647, -2147483647 - 1})
                for (int a : {1, -1, 2, 65535}) {
                    double y = -(base * 0x1p-53 + base * w) / a * b;
                    fused(c, base, b, a, y);
                    fused(c, base, b, a, -y);
                    fused(c, y, a, b, base);
                }
    // Zeros of both signs against everything, and the largest ints.
    for (double z : {0.0, -0.0})
        for (double x : {0.0, -0.0, 1.0, -1.0, 0x1p-1074, 1e300, std::numeric_limits<double>::infinity()})
            for (int b : {0, 1, -1, 2147483647, -2147483647 - 1}) {
                // -b of the smallest int does not exist: its opposite is the largest.
                int minus_b = b == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -b;
                fused(c, z, b, b, x);
                fused(c, x, b, minus_b, z);
                fused(c, x, b, 0, x);
                fused(c, x, 0, b, x);
            }
    EXPECT_EQ(c.bad, 0);
}

// The search's two numerators, x * -c - a * -e and -e * b - (double)(y * -c): the plain
// expressions in hardware long double (what the search computes there) against ext's
// fused forms, which drop the negations. NaN operands are left out: the search never has
// them, and the compiler may turn a - b * -c into a + b * c, which changes a NaN's sign.
void numerators(checker& c, double x, int ci, int ai, double e) {
    if (x != x || e != e) return;
    volatile double vx = x, ve = e;
    volatile int vc = ci, va = ai;
    const long double ck = vc;
    auto what = [&](const char* form) {
        return [=] {
            char s[140];
            std::snprintf(s, sizeof s, "%s x %a c %d a %d e %a", form, x, ci, ai, e);
            return std::string(s);
        };
    };
    long double v = vx * -ck - va * -static_cast<long double>(ve);
    c.result(what("x * -c - a * -e"), v, cab::neg_mul_sub<ext>(x, ci, ai, e));
    // The header's long double forms are these expressions; compiled elsewhere, they may
    // differ in a NaN's sign only.
    auto also = [&](long double here, long double there) {
        if (!same(bits_of(here), bits_of(there)) && !(here != here && there != there)) c.fail(what("long double form")());
    };
    also(v, cab::neg_mul_sub<long double>(x, ci, ai, e));
    const double term = static_cast<double>(vx * -ck);
    long double h = -static_cast<long double>(ve) * va - term;
    c.result(what("-e * a - (double)(x * -c)"), h, cab::mul_sub_rounded<ext>(e, ai, x, ci));
    also(h, cab::mul_sub_rounded<long double>(e, ai, x, ci));
}

TEST(extended_vs_hardware, edge_numerators) {
    dsource src(27182);
    checker c("numerators");
    for (int i = 0; i < 2000000; ++i) numerators(c, src.value(), src.integer(), src.integer(), src.value());
    // The search's shape: a unit normal, line coefficients and an edge constant.
    for (int i = 0; i < 1000000; ++i) {
        double u = static_cast<double>(src.integer()), v = static_cast<double>(src.integer());
        double n = std::sqrt(u * u + v * v);
        if (n == 0) continue;
        numerators(c, v / n, src.integer(), src.integer(), src.value());
    }
    // Terms that cancel exactly or nearly: e * a equal to (or next to) c * x, and
    // (double)(x * c) equal to (or next to) a * e; zeros of both signs; the least int,
    // whose opposite is not an int.
    for (int i = 0; i < 300000; ++i) {
        const int a = src.integer(), ci = src.integer();
        const double x = std::ldexp(static_cast<double>(src.src.between(-32767, 32767)), -src.src.between(0, 30));
        const double nudge[] = {0, 0x1p-60, -0x1p-60, 0x1p-40};
        if (a != 0) {
            double e = static_cast<double>(ci) * x / a;
            numerators(c, x, ci, a, e);
            numerators(c, x, ci, a, e + e * nudge[src.src.below(4)]);
            double t = static_cast<double>(static_cast<long double>(x) * ci);
            numerators(c, x, ci, a, t / a);
        }
    }
    for (double z : {0.0, -0.0})
        for (double x : {0.0, -0.0, 0.5, -0.75, 0x1p-1074, 0x1p-1022, 1e300, std::numeric_limits<double>::infinity()})
            for (int i : {0, 1, -1, 2147483647, -2147483647 - 1})
                for (int j : {0, 3, -1, -2147483647 - 1}) {
                    numerators(c, z, i, j, x);
                    numerators(c, x, i, j, z);
                    numerators(c, x, i, j, -x);
                    numerators(c, x, i, j, x);
                }
    EXPECT_EQ(c.bad, 0);
}

// The constants and the alias the search is written against.
TEST(extended, constants_and_alias) {
    EXPECT_TRUE(same(cab::ext_eps9.to_x87(), bits_of(1e-9L)));
    EXPECT_TRUE(same((ext(1) / ext(1000000000)).to_x87(), bits_of(1e-9L)));
    EXPECT_TRUE(same(cab::ext_half.to_x87(), bits_of(0.5L)));
    EXPECT_FALSE(same(cab::ext_eps9.to_x87(), ext(1e-9).to_x87())) << "1e-9L is not the double 1e-9";
    EXPECT_EQ(cab::to_double(cab::ext_eps9), static_cast<double>(1e-9L));
#ifdef CAB_PORTABLE_EXTENDED
    EXPECT_TRUE((std::is_same<cab::real, ext>::value));
#else
    EXPECT_TRUE((std::is_same<cab::real, long double>::value));
#endif
    // cab::eps9 and cab::half, whichever type cab::real is.
    auto image = [](auto v) {
        if constexpr (std::is_same<decltype(v), ext>::value) return v.to_x87();
        else return bits_of(v);
    };
    EXPECT_TRUE(same(image(cab::eps9), bits_of(1e-9L)));
    EXPECT_TRUE(same(image(cab::half), bits_of(0.5L)));
}

// Round trips through the memory image, and what non-canonical images load as.
TEST(extended, memory_image) {
    source src(5);
    for (int i = 0; i < 100000; ++i) {
        x87_bits b = src.value();
        x87_bits back = ext::from_x87(b).to_x87();
        ASSERT_TRUE(same(b, back)) << show(b) << " came back as " << show(back);
    }
    const x87_bits nan = ext::default_nan().to_x87();
    EXPECT_TRUE(same(ext::from_x87({0x3fff, top >> 1}).to_x87(), nan));  // unnormal
    EXPECT_TRUE(same(ext::from_x87({0x7fff, 0}).to_x87(), nan));         // pseudo-infinity
    // A pseudo-denormal has the value of the least normal exponent.
    EXPECT_TRUE(same(ext::from_x87({0, top | 5}).to_x87(), x87_bits{1, top | 5}));
}

}  // namespace

#else

TEST(extended_vs_hardware, needs_x87_long_double) { GTEST_SKIP() << "long double is not the x87 type here"; }

#endif
