// radix_test: the base order's top-digit-first sort (nearest_crossing/radix.hpp) against
// std::stable_sort on the same key bits, over the sizes and key shapes where its paths
// part: insertion up to 24 items, the 8-bit passes above (each skipped where every item
// shares its digit), the refusal where one top digit holds a quarter of the items, and
// the split into parts (up to 64), run in either order. The items carry their first position, so a sort that is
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

// The counts of the top digit in each of parts stretches of the positions, one after the
// other, as the caller keeps them: stretch p is [count / parts * p, count / parts * (p + 1)).
std::vector<int> count_top(const std::vector<item>& v, int parts) {
    std::vector<int> h(static_cast<std::size_t>(parts) << 16, 0);
    const int count = static_cast<int>(v.size());
    for (int i = 0; i < count; ++i) {
        const int p = std::min(parts - 1, count / parts > 0 ? i / (count / parts) : parts - 1);
        ++h[(static_cast<std::size_t>(p) << 16) + ((v[static_cast<std::size_t>(i)].key >> 48) & 0xffff)];
    }
    return h;
}

// The parts in turn: in order, or last first, as the parts must not depend on each
// other's order.
auto in_order = [](int k, auto&& f) {
    for (int p = 0; p < k; ++p) f(p);
};
auto last_first = [](int k, auto&& f) {
    for (int p = k - 1; p >= 0; --p) f(p);
};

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
    for (int count : {4, 5, 64, 1000, 30000, 200001}) {
        for (int shape = 0; shape < 4; ++shape) {
            std::vector<item> v = shape == 0   ? make(count, rng, any, any)
                                  : shape == 1 ? make(count, rng, narrow, any)
                                  : shape == 2 ? make(count, rng, spread, ties)
                                               : make(count, rng, narrow, ties);
            const std::vector<item> want = oracle(v);
            for (int parts : {1, 2, 3, 7, 64}) {
                if (parts > count) continue;
                for (int order = 0; order < 2; ++order) {
                    std::vector<item> src = v, dst(v.size());
                    std::vector<int> h = count_top(src, parts);
                    const bool done = order ? cab::detail::top_digit_first(src.data(), dst.data(), count, low, parts, h.data(), bits, last_first)
                                            : cab::detail::top_digit_first(src.data(), dst.data(), count, low, parts, h.data(), bits, in_order);
                    // Forty top digits hold about a fortieth each, 5,000 far less; on four
                    // or five items any digit holds a quarter.
                    ASSERT_EQ(done, count >= 64) << count << " " << shape;
                    if (done) same(dst, want, ("count " + std::to_string(count) + " shape " + std::to_string(shape) + " parts " + std::to_string(parts)).c_str());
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
    for (int parts : {2, 5}) {
        std::vector<int> h = count_top(src, parts);
        EXPECT_FALSE(cab::detail::top_digit_first(src.data(), dst.data(), 4000, low, parts, h.data(), bits, in_order));
    }
    for (std::size_t i = 0; i < v.size(); ++i) {
        ASSERT_EQ(src[i].key, v[i].key);
        ASSERT_EQ(dst[i].at, -1);
    }
}
