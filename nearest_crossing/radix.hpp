// radix.hpp: the stable sort of many items by two 16-bit digits that puts a million lines
// into base order, top digit first. Not installed: only the search uses it.
//
// The two passes of a least-digit-first radix sort each scatter every item to one of
// 65,536 places, and on a million items each store misses the cache. Here the items are
// scattered once, by the top digit, and then each digit's items (a few kilobytes on most
// inputs) are sorted by the low digit where they lie, while they are in the cache: a few
// by insertion, more by two counting passes of 8 bits. Stable, so the same order as the
// two passes. Where one top digit holds a quarter of the items or more, it does nothing:
// there the passes share the work between the threads more evenly.
//
// Cost: the scatter and, per digit with n items, n log n comparisons up to 24 items, two
// passes over them and 512 counts above. Memory: the two buffers of the items.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace cab {
namespace detail {

// The digits are `bits` wide (16 for the base order; the fuzz target takes narrower ones,
// so that small inputs reach every path), and a digit's items are sorted by insertion up
// to `few` of them, by two counting passes of half a digit each above.

// Sorts items[0, count) stably by the bits [low, low + bits) of key(item), with other (as
// many items) as the spare buffer, leaving them in items.
template <int bits = 16, int few = 24, class T, class K>
void sort_low_digit(T* items, T* other, int count, int low, K key) {
    static_assert(std::is_trivially_copyable<T>::value, "items are plain values");
    static_assert(bits >= 2 && bits <= 16, "a digit of 2 to 16 bits");
    constexpr int lo_bits = bits / 2, hi_bits = bits - lo_bits;
    constexpr unsigned mask = (1u << bits) - 1, lo_mask = (1u << lo_bits) - 1;
    auto digit = [&](const T& c) { return static_cast<unsigned>(key(c) >> low) & mask; };
    if (count <= few) {
        for (int i = 1; i < count; ++i) {
            const T x = items[i];
            const unsigned d = digit(x);
            int j = i;
            for (; j > 0 && digit(items[j - 1]) > d; --j) items[j] = items[j - 1];
            items[j] = x;
        }
        return;
    }
    int c0[1 << hi_bits] = {}, c1[1 << hi_bits] = {};
    for (int i = 0; i < count; ++i) {
        const unsigned d = digit(items[i]);
        ++c0[d & lo_mask];
        ++c1[d >> lo_bits];
    }
    // A digit that every item shares needs no pass.
    const unsigned d0 = digit(items[0]);
    const bool pass0 = c0[d0 & lo_mask] != count, pass1 = c1[d0 >> lo_bits] != count;
    auto offsets = [](int* c, int n) {
        int sum = 0;
        for (int b = 0; b < n; ++b) {
            const int t = c[b];
            c[b] = sum;
            sum += t;
        }
    };
    T* at = items;
    if (pass0) {
        offsets(c0, 1 << lo_bits);
        for (int i = 0; i < count; ++i) other[c0[digit(items[i]) & lo_mask]++] = items[i];
        at = other;
    }
    if (pass1) {
        offsets(c1, 1 << hi_bits);
        T* to = at == items ? other : items;
        for (int i = 0; i < count; ++i) to[c1[digit(at[i]) >> lo_bits]++] = at[i];
        at = to;
    }
    if (at != items) std::memcpy(static_cast<void*>(items), at, sizeof(T) * static_cast<std::size_t>(count));
}

// Sorts src[0, count) stably by the bits [low, low + 2 * bits) of key(item) into dst, when
// no top digit (bits [low + bits, low + 2 * bits)) holds a quarter of the items; returns
// false, with nothing done, where one does. h0 and h1 hold 2^bits counts each: how often
// each top digit occurs in src[0, half) and in src[half, count); they are overwritten.
// two(par, f) runs f(0) and f(1), on two threads when par (half < count), which then
// touch disjoint data. src is left in some order.
template <int bits = 16, int few = 24, class T, class K, class Two>
bool top_digit_first(T* src, T* dst, int count, int low, int half, int* h0, int* h1, K key, Two&& two) {
    constexpr int radix = 1 << bits;
    constexpr std::uint64_t mask = radix - 1;
    int most = 0;
    for (int b = 0; b < radix; ++b) most = std::max(most, h0[b] + h1[b]);
    if (most >= count / 4) return false;
    // Offsets: within a digit, the first half's items go before the second half's. After
    // the scatter h1[b] is where digit b's items end.
    int sum = 0;
    for (int b = 0; b < radix; ++b) {
        const int t0 = h0[b], t1 = h1[b];
        h0[b] = sum;
        h1[b] = sum + t0;
        sum += t0 + t1;
    }
    const int shift = low + bits;
    const bool par = half < count;
    two(par, [&](int part) {
        int* h = part ? h1 : h0;
        const int lo = part ? half : 0, hi = part ? count : half;
        for (int i = lo; i < hi; ++i) dst[h[(key(src[i]) >> shift) & mask]++] = src[i];
    });
    // The digits split between the threads where about half of the items lie.
    int cut = 0;
    while (cut < radix && h1[cut] < count / 2) ++cut;
    two(par, [&](int part) {
        const int first = part ? cut : 0, last = part ? radix : cut;
        for (int b = first; b < last; ++b) {
            const int s = b > 0 ? h1[b - 1] : 0, e = h1[b];
            if (e - s > 1) sort_low_digit<bits, few>(dst + s, src + s, e - s, low, key);
        }
    });
    return true;
}

}  // namespace detail
}  // namespace cab
