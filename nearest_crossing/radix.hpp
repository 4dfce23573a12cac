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

// Turns the counts of each digit in each of parts stretches of positions (h[p * radix +
// digit], 1 to top_parts stretches) into where the stretch's first item of the digit goes
// in the sorted order: by digit, then by stretch. run(k, f) runs f(0), ..., f(k - 1), on
// as many threads; on more than two stretches the counts are many, so the digits are cut
// into as many stretches, whose sums are taken first (digit_sums, which only reads the
// counts, and tells the most items of one digit too) and then turned into offsets on
// them (digit_starts).
constexpr int top_parts = 64;

struct digit_cuts {
    int parts, radix;
    int base[top_parts];  // per stretch of digits: its items, then where they start
    int most[top_parts];  // the most items of one digit there
    int cut(int k) const { return radix / parts * k + std::min(k, radix % parts); }
};

template <class Run>
int digit_sums(const int* h, int radix, int parts, digit_cuts& c, Run&& run) {
    c.parts = parts;
    c.radix = radix;
    run(parts, [&](int k) {
        int sum = 0, most = 0;
        for (int b = c.cut(k); b < c.cut(k + 1); ++b) {
            int t = 0;
            for (int p = 0; p < parts; ++p) t += h[static_cast<std::size_t>(p) * radix + b];
            sum += t;
            most = std::max(most, t);
        }
        c.base[k] = sum;
        c.most[k] = most;
    });
    int most = 0;
    for (int k = 0; k < parts; ++k) most = std::max(most, c.most[k]);
    return most;
}

template <class Run>
void digit_starts(int* h, digit_cuts& c, Run&& run) {
    const int parts = c.parts, radix = c.radix;
    for (int k = 0, sum = 0; k < parts; ++k) {
        const int t = c.base[k];
        c.base[k] = sum;
        sum += t;
    }
    run(parts, [&](int k) {
        int sum = c.base[k];
        for (int b = c.cut(k); b < c.cut(k + 1); ++b)
            for (int p = 0; p < parts; ++p) {
                int& n = h[static_cast<std::size_t>(p) * radix + b];
                const int t = n;
                n = sum;
                sum += t;
            }
    });
}

template <class Run>
void digit_offsets(int* h, int radix, int parts, Run&& run) {
    digit_cuts c;
    digit_sums(h, radix, parts, c, run);
    digit_starts(h, c, run);
}

// Sorts src[0, count) stably by the bits [low, low + 2 * bits) of key(item) into dst, when
// no top digit (bits [low + bits, low + 2 * bits)) holds a quarter of the items; returns
// false, with nothing done, where one does. The positions are cut into parts stretches
// (1 to top_parts), stretch p being [count / parts * p, count / parts * (p + 1)) and the
// last one ending at count; h holds 2^bits counts for each, one after the other: how
// often each top digit occurs in the stretch. They are overwritten. run(k, f) runs f(0),
// ..., f(k - 1), on as many threads, which then touch disjoint data. src is left in some
// order.
template <int bits = 16, int few = 24, class T, class K, class Run>
bool top_digit_first(T* src, T* dst, int count, int low, int parts, int* h, K key, Run&& run) {
    constexpr int radix = 1 << bits;
    constexpr std::uint64_t mask = radix - 1;
    digit_cuts c;
    if (digit_sums(h, radix, parts, c, run) >= count / 4) return false;
    digit_starts(h, c, run);
    const int shift = low + bits;
    run(parts, [&](int part) {
        const int lo = count / parts * part, hi = part + 1 == parts ? count : count / parts * (part + 1);
        int* at = h + static_cast<std::size_t>(part) * radix;
        for (int i = lo; i < hi; ++i) dst[at[(key(src[i]) >> shift) & mask]++] = src[i];
    });
    // After the scatter the last stretch's counts are where each digit's items end. The
    // digits are cut between the threads where each one's share of the items lies.
    const int* end = h + static_cast<std::size_t>(parts - 1) * radix;
    int cut[top_parts + 1];
    cut[0] = 0;
    for (int part = 1, b = 0; part < parts; ++part) {
        const long long share = static_cast<long long>(count) * part / parts;
        while (b < radix && end[b] < share) ++b;
        cut[part] = b;
    }
    cut[parts] = radix;
    run(parts, [&](int part) {
        for (int b = cut[part]; b < cut[part + 1]; ++b) {
            const int s = b > 0 ? end[b - 1] : 0, e = end[b];
            if (e - s > 1) sort_low_digit<bits, few>(dst + s, src + s, e - s, low, key);
        }
    });
    return true;
}

}  // namespace detail
}  // namespace cab
