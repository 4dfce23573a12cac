// Fuzz target: cab::format_fixed against the C library's snprintf("%.*f") where that
// is glibc, which prints the exact value correctly rounded. The first eight input bytes
// are the double's bit pattern, low byte first (zeros once the input runs out); the
// ninth is the digits argument as a signed byte, so that negative counts (printf's 6)
// and counts above cab::fixed_max_digits (clamped) come in too. The text goes into a
// heap block of exactly cab::fixed_max bytes, so that the sanitizers catch a write past
// it; its shape (sign, digits, point, zero byte) is checked everywhere. Cost: one
// conversion each way, a few microseconds at most.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <cab/nearest_crossing_fixed.hpp>
#include "fuzz_helpers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::bytes in(data, size);
    const std::uint64_t lo = in.u32();
    const std::uint64_t hi = in.u32();
    const std::uint64_t bits = hi << 32 | lo;
    const unsigned byte = in.u8();
    const int digits = byte < 128 ? static_cast<int>(byte) : static_cast<int>(byte) - 256;
    const int d = digits < 0 ? 6 : digits > cab::fixed_max_digits ? cab::fixed_max_digits : digits;
    double x;
    std::memcpy(&x, &bits, sizeof x);

    std::vector<char> out(cab::fixed_max);
    const std::size_t n = cab::format_fixed(x, digits, out.data());
    FUZZ_CHECK(n < cab::fixed_max);
    FUZZ_CHECK(out[n] == '\0');
    const char* p = out.data();
    const char* end = p + n;
    const bool neg = bits >> 63 != 0;
    FUZZ_CHECK((*p == '-') == neg);
    if (neg) ++p;
    if ((bits >> 52 & 0x7ff) == 0x7ff) {
        const bool nan = (bits & ((std::uint64_t(1) << 52) - 1)) != 0;
        FUZZ_CHECK(std::strcmp(p, nan ? "nan" : "inf") == 0);
    } else {
        // Integer digits without a leading zero unless there is only one, then the point
        // and d decimals.
        const char* q = p;
        while (q < end && *q >= '0' && *q <= '9') ++q;
        FUZZ_CHECK(q > p && (q - p == 1 || *p != '0'));
        FUZZ_CHECK(q - p <= 309);
        if (d == 0) {
            FUZZ_CHECK(q == end);
        } else {
            FUZZ_CHECK(end - q == d + 1 && *q == '.');
            for (++q; q < end; ++q) FUZZ_CHECK(*q >= '0' && *q <= '9');
        }
    }

#ifdef __GLIBC__
    char ref[cab::fixed_max];
    const int m = std::snprintf(ref, sizeof ref, "%.*f", d, x);
    FUZZ_CHECK(m >= 0 && static_cast<std::size_t>(m) == n);
    FUZZ_CHECK(std::memcmp(out.data(), ref, n) == 0);
#endif
    return 0;
}
