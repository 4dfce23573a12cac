// The sorts of items (a key's top bits above a line index or base position): by
// comparison below radix_from items, else LSD radix, 11 or 16 bits a pass, or the
// top-digit-first sort of radix.hpp for the base order of very large sets; and the
// order of runs whose key bits tie (fix_ties). O(count) a pass on the radix path.
#include "nearest_crossing/search/search.hpp"

namespace cab {
namespace detail {

// Sorts the items first[0, count) by their bits from bit low up, with second as the
// other buffer, keeping the order of the items for ties there (low is at least shift_,
// so the line or position bits are in ascending order already). Large sets: stable LSD
// radix sort, 11 or 16 bits a pass, skipping passes in which every item has the same
// digit; small ones by comparison of the whole item, which orders them the same way
// where the bits below low are in ascending order and differently only where the caller
// does not mind. Returns the buffer that holds the result.
crossing_search::cell* crossing_search::sort_items(cell* first, cell* second, int count, int low) {
    cell* buf[2] = {first, second};
    if (count < tune_.radix_from) {
        std::sort(first, first + count, [](const cell& x, const cell& y) { return x.item < y.item; });
        return first;
    }
    // Digits of 11 bits keep the counts in the first-level cache; on very large sets,
    // digits of 16 bits save a pass, and their counts are still small next to the items.
    const int bits = count >= tune_.wide_from ? tune_.wide_bits : tune_.narrow_bits;
    const int radix = 1 << bits;
    const std::uint64_t digit = static_cast<std::uint64_t>(radix - 1);
    const int digits = (64 - low + bits - 1) / bits;
    int* hist = hist_.data();
    const bool par = split(static_cast<std::size_t>(count));
    // Each half of the positions scatters its own items; a sequential sort has one part.
    const int half = par ? count / 2 : count;
    auto range = [&](int part, int& lo, int& hi) {
        lo = part ? half : 0;
        hi = part ? count : half;
    };
    // Every digit counted once, for the passes to skip: the counts of a digit do not
    // change from pass to pass. The counts of digit d of part p are at (2d + p) * radix,
    // so that the base order's sort touches the first few only.
    in_two(par, [&](int part) {
        int* h = hist + part * radix;
        for (int d = 0; d < digits; ++d) std::memset(h + 2 * d * radix, 0, sizeof(int) * static_cast<std::size_t>(radix));
        const cell* it = buf[0];
        int lo, hi;
        range(part, lo, hi);
        // The base order's sorts (two or three digits) count them all at once: a loop
        // over the digits costs twice as much.
        int *h0 = h, *h1 = h + 2 * radix, *h2 = h + 4 * radix;
        if (digits == 3) {
            for (int i = lo; i < hi; ++i) {
                const std::uint64_t x = it[i].item >> low;
                ++h0[x & digit];
                ++h1[(x >> bits) & digit];
                ++h2[(x >> (2 * bits)) & digit];
            }
        } else if (digits == 2) {
            for (int i = lo; i < hi; ++i) {
                const std::uint64_t x = it[i].item >> low;
                ++h0[x & digit];
                ++h1[(x >> bits) & digit];
            }
        } else {
            for (int i = lo; i < hi; ++i)
                for (int d = 0; d < digits; ++d) ++h[2 * d * radix + static_cast<int>((it[i].item >> (low + bits * d)) & digit)];
        }
    });
    if (digits == 2 && (bits == 16 || bits == 4)) {
        cell* sorted = by_top_digit(buf[0], buf[1], count, low, half, bits);
        if (sorted) return sorted;
    }
    int from = 0;
    bool first_pass = true;
    for (int d = 0; d < digits; ++d) {
        const int shift = low + bits * d;
        int* h0 = hist + 2 * d * radix;
        int* h1 = h0 + radix;
        int one = static_cast<int>((buf[from][0].item >> shift) & digit);
        if (h0[one] + h1[one] == count) continue;
        const cell* src = buf[from];
        cell* dst = buf[1 - from];
        // After a pass the halves of the positions hold other items: count them anew.
        if (par && !first_pass) {
            in_two(true, [&](int part) {
                int* h = part ? h1 : h0;
                std::memset(h, 0, sizeof(int) * static_cast<std::size_t>(radix));
                int lo, hi;
                range(part, lo, hi);
                for (int i = lo; i < hi; ++i) ++h[(src[i].item >> shift) & digit];
            });
        }
        first_pass = false;
        // Offsets: within a digit, the first half's items go before the second half's.
        int sum = 0;
        for (int b = 0; b < radix; ++b) {
            int t0 = h0[b], t1 = h1[b];
            h0[b] = sum;
            h1[b] = sum + t0;
            sum += t0 + t1;
        }
        in_two(par, [&](int part) {
            int* h = part ? h1 : h0;
            int lo, hi;
            range(part, lo, hi);
            for (int i = lo; i < hi; ++i) dst[h[(src[i].item >> shift) & digit]++] = src[i];
        });
        from = 1 - from;
    }
    return buf[from];
}

// sort_items for two digits of 16 bits (or of 4, as the fuzz harness tunes the base
// order) once they are counted: see radix.hpp. The top digit's counts of the two halves
// of the positions are at hist_ + 2 * radix and one radix after.
crossing_search::cell* crossing_search::by_top_digit(cell* src, cell* dst, int count, int low, int half, int bits) {
    const int radix = 1 << bits;
    int* h0 = hist_.data() + 2 * radix;
    auto key = [](const cell& c) { return c.item; };
    auto two = [&](bool par, auto&& f) { in_two(par, f); };
    if (bits == 16) return top_digit_first<16>(src, dst, count, low, half, h0, h0 + radix, key, two) ? dst : nullptr;
    return top_digit_first<4>(src, dst, count, low, half, h0, h0 + radix, key, two) ? dst : nullptr;
}

// Orders the runs of items whose key bits agree by the full key on the edge e and the
// line index. The low bits of an item are a base position.
void crossing_search::fix_ties(cell* items, int count, double e) {
    const std::uint64_t mask = (std::uint64_t(1) << shift_) - 1;
    auto key = [&](std::uint64_t it) { return order_bits(key_of(e, static_cast<int>(it & mask))); };
    auto index = [&](std::uint64_t it) { return line_[static_cast<int>(it & mask)]; };
    for (int s = 0; s < count;) {
        int t = s + 1;
        while (t < count && (items[t].item >> shift_) == (items[s].item >> shift_)) ++t;
        if (t - s > 1)
            std::sort(items + s, items + t, [&](const cell& x, const cell& y) {
                return before(key(x.item), index(x.item), key(y.item), index(y.item));
            });
        s = t;
    }
}

}  // namespace detail
}  // namespace cab
