// extended_fuzz: libFuzzer harness holding cab::ext to the x87 long double, bit for bit.
//
// The input is a sequence of records, each an operation byte followed by the operand
// bytes that operation takes; records run until the bytes run out. 80-bit operands are
// 2 bytes of sign and exponent and 8 of significand, little endian, with the integer bit
// forced to match the exponent (non-canonical encodings are not values). Every result is
// compared as an 80-bit image and as its rounding to double (NaN payloads and signs
// included, except inside the key chains, where the compiler may move negations), every
// pair of operands by the six comparisons; any difference prints both sides and traps.
// x86 only: the reference is the hardware's long double. Cost: a few hundred
// nanoseconds a record.
//
// libFuzzer: clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined
//            -ffp-contract=off fuzz/extended_fuzz.cpp
// replay:    g++ -std=c++17 -O2 -ffp-contract=off fuzz/extended_fuzz.cpp fuzz/replay.cpp

#include "nearest_crossing/extended.hpp"
#include "../tests/plain/x87_hardware.hpp"

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

static_assert(CAB_X87_NATIVE, "the fuzz reference is the x87 long double");

namespace {

using namespace x87_hardware;

using cab::ext;
using cab::x87_bits;
using u64 = std::uint64_t;

struct reader {
    const std::uint8_t* p;
    size_t left;

    bool take(void* out, size_t n) {
        if (left < n) return false;
        std::memcpy(out, p, n);
        p += n;
        left -= n;
        return true;
    }
};




bool take_x87(reader& r, x87_bits& b) {
    std::uint8_t raw[10];
    if (!r.take(raw, sizeof raw)) return false;
    std::memcpy(&b.se, raw, 2);
    std::memcpy(&b.m, raw + 2, 8);
    const u64 top = u64(1) << 63;
    if ((b.se & 0x7fff) == 0) b.m &= ~top;
    else b.m |= top;
    return true;
}

[[noreturn]] void mismatch(const char* what, x87_bits a, x87_bits b, u64 hw, u64 em) {
    std::fprintf(stderr, "extended_fuzz: %s differs: a %04x:%016" PRIx64 " b %04x:%016" PRIx64
                         " x87 %016" PRIx64 " ext %016" PRIx64 "\n",
                 what, a.se, a.m, b.se, b.m, hw, em);
    __builtin_trap();
}

void check(const char* what, x87_bits a, x87_bits b, long double hw, ext x) {
    volatile long double kept = hw;  // no folding of (double)(long double)d
    hw = kept;
    x87_bits h = bits_of(hw), e = x.to_x87();
    if (h.se != e.se || h.m != e.m) {
        std::fprintf(stderr, "x87 %04x:%016" PRIx64 " ext %04x:%016" PRIx64 "\n", h.se, h.m, e.se, e.m);
        mismatch(what, a, b, h.m, e.m);
    }
    u64 hd = dbits(static_cast<double>(hw)), ed = dbits(to_double(x));
    if (hd != ed) mismatch("to_double", a, b, hd, ed);
}

void compare_all(x87_bits a, x87_bits b, long double la, long double lb, ext xa, ext xb) {
    int hc = (la < lb) | (la > lb) << 1 | (la <= lb) << 2 | (la >= lb) << 3 | (la == lb) << 4 | (la != lb) << 5;
    int ec = (xa < xb) | (xa > xb) << 1 | (xa <= xb) << 2 | (xa >= xb) << 3 | (xa == xb) << 4 | (xa != xb) << 5;
    if (hc != ec) mismatch("comparison", a, b, static_cast<u64>(hc), static_cast<u64>(ec));
}

// The search's key computations on small integer and double operands, both types.
template <class R>
void keys(const std::int32_t* k, double e, double* out) {
    R uu = static_cast<R>(k[0]) * k[0] + static_cast<R>(k[1]) * k[1];
    double norm = cab::to_double(cab::sqrt_ext(uu));
    double nu = cab::to_double(k[0] / static_cast<R>(norm)), nv = cab::to_double(k[1] / static_cast<R>(norm));
    // The fused determinant in ext (the plain expression in long double), and the
    // general operations' form of it.
    R det = cab::mul_sub<R>(nu, k[4], k[3], nv);
    R ck = k[5];
    out[5] = cab::to_double(static_cast<R>(nu) * k[4] - static_cast<R>(k[3]) * nv);
    double term = cab::to_double(nv * -ck);
    out[0] = norm;
    out[1] = cab::to_double(det);
    out[2] = cab::to_double((nu * -ck - k[3] * -static_cast<R>(e)) / det);
    out[3] = cab::to_double((-static_cast<R>(e) * k[4] - term) / det);
    out[4] = cab::to_double(k[2] / static_cast<R>(norm) + e);
    // The numerators as the search computes them: fused in ext, the expressions above in
    // long double.
    out[6] = cab::to_double(cab::neg_mul_sub<R>(nu, k[5], k[3], e) / det);
    out[7] = cab::to_double(cab::mul_sub_rounded<R>(e, k[4], nv, k[5]) / det);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    reader r{data, size};
    std::uint8_t op;
    while (r.take(&op, 1)) {
        x87_bits a{0, 0}, b{0, 0};
        switch (op % 8) {
        case 0: case 1: case 2: case 3: {
            if (!take_x87(r, a) || !take_x87(r, b)) return 0;
            volatile long double va = to_ld(a), vb = to_ld(b);
            long double la = va, lb = vb;
            ext xa = ext::from_x87(a), xb = ext::from_x87(b);
            switch (op % 4) {
            case 0: check("+", a, b, la + lb, xa + xb); break;
            case 1: check("-", a, b, la - lb, xa - xb); break;
            case 2: check("*", a, b, la * lb, xa * xb); break;
            default: check("/", a, b, la / lb, xa / xb); break;
            }
            compare_all(a, b, la, lb, xa, xb);
            break;
        }
        case 4: {
            if (!take_x87(r, a)) return 0;
            volatile long double va = to_ld(a);
            long double la = va;
            ext xa = ext::from_x87(a);
            check("sqrt", a, a, std::sqrt(la), sqrt(xa));
            check("neg", a, a, -la, -xa);
            check("fabs", a, a, std::fabs(la), fabs(xa));
            break;
        }
        case 5: {  // a double and an int loaded, then mixed operations
            double d;
            std::int32_t i;
            if (!r.take(&d, 8) || !r.take(&i, 4)) return 0;
            volatile double vd = d;
            volatile std::int32_t vi = i;
            d = vd;
            i = vi;
            check("from double", a, b, static_cast<long double>(d), ext(d));
            check("from int", a, b, static_cast<long double>(i), ext(i));
            check("mul_int", a, b, static_cast<long double>(d) * i, ext::mul_int(d, i));
            check("mul_sub", a, b, static_cast<long double>(d) * i - static_cast<long double>(i >> 9) * (d * 0.75),
                  ext::mul_sub(d, i, i >> 9, d * 0.75));
            check("mixed", a, b, (static_cast<long double>(d) - i) * d / i + cab::half,
                  (ext(d) - i) * d / i + cab::ext_half);
            break;
        }
        case 6: {  // a 64-bit integer
            long long v;
            if (!r.take(&v, 8)) return 0;
            volatile long long vv = v;
            v = vv;
            check("from long long", a, b, static_cast<long double>(v), ext(v));
            check("long long squared", a, b, static_cast<long double>(v) * v - 1e-9L,
                  ext(v) * v - cab::ext_eps9);
            break;
        }
        default: {
            std::int32_t k[6];
            double e;
            if (!r.take(k, sizeof k) || !r.take(&e, 8)) return 0;
            if (k[0] == 0 && k[1] == 0) k[0] = 1;
            double hw[8], em[8];
            keys<long double>(k, e, hw);
            keys<ext>(k, e, em);
            // Within an expression the compiler may rewrite a - b * -c as a + b * c, which
            // changes the sign of a NaN passing through; NaNs match here by being NaNs.
            for (int j = 0; j < 8; ++j)
                if (dbits(hw[j]) != dbits(em[j]) && !(hw[j] != hw[j] && em[j] != em[j]))
                    mismatch("key chain", a, b, dbits(hw[j]), dbits(em[j]));
            break;
        }
        }
    }
    return 0;
}
