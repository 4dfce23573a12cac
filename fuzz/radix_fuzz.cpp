// Fuzz target: the base order's sort by two digits, top digit first
// (nearest_crossing/radix.hpp), against std::stable_sort on the same bits. The first
// byte picks the digit width and the most items a digit sorts by insertion: 3 to 8 bits
// rather than the search's 16, so that a few hundred items reach every path where
// 65,536 counts a digit would cost more than the items (the 16-bit sort itself is the
// crossing target's and radix_test's): digits sorted by insertion and by counting
// passes, passes skipped where every item has the same half-digit, and a top digit that
// does or does not hold a quarter of the items. The rest gives the item count (up to
// 600), how many parts (1 to 8) the positions split into, the bit below which keys are noise, and how the top
// and low digits are drawn: from a few values, a range, or anything; then the seed of
// the keys. Items carry their first position, so that an unstable sort shows. Both orders of the parts
// are run; a refused sort must leave its input untouched. Cost: tens of
// microseconds under the sanitizers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_helpers.hpp"
#include "nearest_crossing/radix.hpp"

namespace {

struct item {
    std::uint64_t key;
    std::uint32_t at;
};

// A digit drawn by kind: a few values, a narrow range, or anything.
std::uint64_t digit(unsigned kind, std::uint64_t r, unsigned spread) {
    switch (kind % 3) {
    case 0: return (r % (spread % 4 + 1)) * 977;
    case 1: return r % (spread * 8 + 1);
    default: return r;
    }
}

template <int bits, int few>
void check(fuzz::bytes& in, int max_count) {
    const std::uint64_t mask = (std::uint64_t(1) << bits) - 1;
    const int radix = 1 << bits;
    const int count = static_cast<int>((in.u16() | (in.u8() & 1u) << 16) % static_cast<unsigned>(max_count + 1));
    const unsigned split = in.u8();
    const int low = 8 + in.u8() % 25;  // the sorted bits are [low, low + 2 * bits)
    const unsigned top_kind = in.u8(), top_spread = in.u8(), low_kind = in.u8(), low_spread = in.u8();
    std::uint64_t seed = in.u32();
    seed = seed << 32 | in.u32();
    seed |= 1;
    std::vector<item> v(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // xorshift64
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        const std::uint64_t t = digit(top_kind, seed >> 20, top_spread) & mask;
        const std::uint64_t l = digit(low_kind, seed >> 3, low_spread) & mask;
        const std::uint64_t noise = seed & ((std::uint64_t(1) << low) - 1);
        v[static_cast<std::size_t>(i)] = {t << (low + bits) | l << low | noise, static_cast<std::uint32_t>(i)};
    }
    auto bits_of = [](const item& x) { return x.key; };
    const std::uint64_t both = (std::uint64_t(1) << (2 * bits)) - 1;
    std::vector<item> want = v;
    std::stable_sort(want.begin(), want.end(),
                     [&](const item& x, const item& y) { return (x.key >> low & both) < (y.key >> low & both); });
    auto same = [&](const std::vector<item>& got) {
        for (std::size_t i = 0; i < got.size(); ++i) FUZZ_CHECK(got[i].key == want[i].key && got[i].at == want[i].at);
    };

    // The digits' own sort, on items whose top digits all agree.
    std::vector<item> lows = v, other(v.size());
    for (item& x : lows) x.key &= ~(mask << (low + bits));
    std::vector<item> lows_want = lows;
    std::stable_sort(lows_want.begin(), lows_want.end(),
                     [&](const item& x, const item& y) { return (x.key >> low & mask) < (y.key >> low & mask); });
    cab::detail::sort_low_digit<bits, few>(lows.data(), other.data(), count, low, bits_of);
    for (std::size_t i = 0; i < lows.size(); ++i)
        FUZZ_CHECK(lows[i].key == lows_want[i].key && lows[i].at == lows_want[i].at);

    // 1 to 8 parts, never more than the items.
    const int parts = std::max(1, std::min(1 + static_cast<int>(split % 8), count));
    for (int order = 0; order < 2; ++order) {
        std::vector<item> src = v, dst(v.size(), item{0, 0xffffffffu});
        std::vector<int> h(static_cast<std::size_t>(parts) * static_cast<std::size_t>(radix), 0);
        for (int p = 0; p < parts; ++p) {
            const int lo = count / parts * p, hi = p + 1 == parts ? count : count / parts * (p + 1);
            for (int i = lo; i < hi; ++i)
                ++h[static_cast<std::size_t>(p) * static_cast<std::size_t>(radix) +
                    ((v[static_cast<std::size_t>(i)].key >> (low + bits)) & mask)];
        }
        std::vector<int> total(static_cast<std::size_t>(radix), 0);
        for (std::size_t i = 0; i < h.size(); ++i) total[i % static_cast<std::size_t>(radix)] += h[i];
        const int most = *std::max_element(total.begin(), total.end());
        // The parts in turn, in order or last first.
        auto run = [&](int k, auto&& f) {
            for (int p = 0; p < k; ++p) f(order ? k - 1 - p : p);
        };
        const bool done =
            cab::detail::top_digit_first<bits, few>(src.data(), dst.data(), count, low, parts, h.data(), bits_of, run);
        FUZZ_CHECK(done == (most < count / 4));
        if (done) {
            same(dst);
        } else {
            for (std::size_t i = 0; i < src.size(); ++i)
                FUZZ_CHECK(src[i].key == v[i].key && src[i].at == v[i].at && dst[i].at == 0xffffffffu);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::bytes in(data, size);
    switch (in.u8() % 16) {
        case 0:
        case 1: case 2: case 3: check<3, 1>(in, 600); break;
        case 4: case 5: case 6: check<4, 24>(in, 600); break;
        case 7: case 8: case 9: check<5, 3>(in, 600); break;
        case 10: case 11: case 12: check<6, 8>(in, 600); break;
        default: check<8, 24>(in, 600); break;
    }
    return 0;
}
