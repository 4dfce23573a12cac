// radix_test: the base order's top-digit-first sort (nearest_crossing/radix.hpp) against
// std::stable_sort on the same key bits, over the sizes and key shapes where its paths
// part: insertion up to 24 items, the 8-bit passes above (each skipped where every item
// shares its digit), the refusal where one top digit holds a quarter of the items, and
// the split between two parts. The items carry their first position, so a sort that is
// not stable shows.
#include "nearest_crossing/radix.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using u64 = std::uint64_t;

struct item {
    u64 key;
    int at;  // the position before sorting
};

const int low = 32;

u64 bits(const item& x) { return x.key; }

// What a stable sort on bits [low, low + 32) gives.
std::vector<item> oracle(std::vector<item> v) {
    std::stable_sort(v.begin(), v.end(), [](const item& x, const item& y) { return (x.key >> low) < (y.key >> low); });
    return v;
}

void same(const std::vector<item>& got, const std::vector<item>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].key, want[i].key) << what << " at " << i;
        ASSERT_EQ(got[i].at, want[i].at) << what << " at " << i;
    }
}

// count items, top digits from top(rng), low digits from bottom(rng); the bits below low
// are noise that the sort must not look at.
template <class Top, class Bottom>
std::vector<item> make(int count, std::mt19937_64& rng, Top top, Bottom bottom) {
    std::vector<item> v(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const u64 t = top(rng) & 0xffff, b = bottom(rng) & 0xffff;
        v[static_cast<std::size_t>(i)] = {t << 48 | b << 32 | (rng() & 0xffffffffu), i};
    }
    return v;
}

// The counts of the top digit in [0, half) and [half, count), as the caller keeps them.
void count_top(const std::vector<item>& v, int half, std::vector<int>& h0, std::vector<int>& h1) {
    h0.assign(1 << 16, 0);
    h1.assign(1 << 16, 0);
    for (int i = 0; i < static_cast<int>(v.size()); ++i) ++(i < half ? h0 : h1)[(v[static_cast<std::size_t>(i)].key >> 48) & 0xffff];
}

}  // namespace

TEST(radix, low_digit_matches_a_stable_sort) {
    std::mt19937_64 rng(7);
    auto any = [](std::mt19937_64& r) { return r(); };
    auto few = [](std::mt19937_64& r) { return r() % 3; };                   // many ties
    auto high_only = [](std::mt19937_64& r) { return (r() % 5) << 8; };      // low byte shared
    auto low_only = [](std::mt19937_64& r) { return 0x4200 | (r() % 7); };   // high byte shared
    auto one = [](std::mt19937_64&) { return u64(0x1234); };                 // both shared
    for (int count : {1, 2, 3, 23, 24, 25, 26, 100, 257, 4000}) {
        for (int shape = 0; shape < 5; ++shape) {
            std::vector<item> v;
            auto zero = [](std::mt19937_64&) { return u64(9); };
            if (shape == 0) v = make(count, rng, zero, any);
            if (shape == 1) v = make(count, rng, zero, few);
            if (shape == 2) v = make(count, rng, zero, high_only);
            if (shape == 3) v = make(count, rng, zero, low_only);
            if (shape == 4) v = make(count, rng, zero, one);
            const std::vector<item> want = oracle(v);
            std::vector<item> other(v.size());
            cab::detail::sort_low_digit(v.data(), other.data(), count, low, bits);
            same(v, want, ("count " + std::to_string(count) + " shape " + std::to_string(shape)).c_str());
        }
    }
}

TEST(radix, top_digit_first_matches_a_stable_sort) {
    std::mt19937_64 rng(11);
    auto any = [](std::mt19937_64& r) { return r(); };
    auto narrow = [](std::mt19937_64& r) { return r() % 40; };     // tens of items a digit
    auto spread = [](std::mt19937_64& r) { return r() % 5000; };   // a few items a digit
    auto ties = [](std::mt19937_64& r) { return r() % 2; };
    auto serial = [](bool, auto&& f) {
        f(0);
        f(1);
    };
    // Either part first: the parts must not depend on each other's order.
    auto reversed = [](bool, auto&& f) {
        f(1);
        f(0);
    };
    for (int count : {4, 5, 64, 1000, 30000, 200001}) {
        for (int shape = 0; shape < 4; ++shape) {
            std::vector<item> v = shape == 0   ? make(count, rng, any, any)
                                  : shape == 1 ? make(count, rng, narrow, any)
                                  : shape == 2 ? make(count, rng, spread, ties)
                                               : make(count, rng, narrow, ties);
            const std::vector<item> want = oracle(v);
            for (int half : {count, count / 2, count / 3}) {
                for (int order = 0; order < 2; ++order) {
                    std::vector<item> src = v, dst(v.size());
                    std::vector<int> h0, h1;
                    count_top(src, half, h0, h1);
                    const bool done = order ? cab::detail::top_digit_first(src.data(), dst.data(), count, low, half, h0.data(), h1.data(), bits, reversed)
                                            : cab::detail::top_digit_first(src.data(), dst.data(), count, low, half, h0.data(), h1.data(), bits, serial);
                    // Forty top digits hold about a fortieth each, 5,000 far less; on four
                    // or five items any digit holds a quarter.
                    ASSERT_EQ(done, count >= 64) << count << " " << shape;
                    if (done) same(dst, want, ("count " + std::to_string(count) + " shape " + std::to_string(shape) + " half " + std::to_string(half)).c_str());
                }
            }
        }
    }
}

// A quarter of the items on one top digit: the caller's passes do the work instead.
TEST(radix, top_digit_first_leaves_a_crowded_digit_to_the_passes) {
    std::mt19937_64 rng(3);
    int k = 0;
    std::vector<item> v = make(4000, rng, [&](std::mt19937_64& r) { return k++ % 4 == 0 ? u64(77) : r(); }, [](std::mt19937_64& r) { return r(); });
    std::vector<item> src = v, dst(v.size(), item{0, -1});
    std::vector<int> h0, h1;
    count_top(src, 2000, h0, h1);
    EXPECT_FALSE(cab::detail::top_digit_first(src.data(), dst.data(), 4000, low, 2000, h0.data(), h1.data(), bits, [](bool, auto&& f) {
        f(0);
        f(1);
    }));
    for (std::size_t i = 0; i < v.size(); ++i) {
        ASSERT_EQ(src[i].key, v[i].key);
        ASSERT_EQ(dst[i].at, -1);
    }
}
