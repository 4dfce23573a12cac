// The sorts of items (a key's top bits above a line index or base position): by
// comparison below radix_from items, else LSD radix, 11 or 16 bits a pass, or the
// top-digit-first sort of radix.hpp for the base order of very large sets; and the
// order of runs whose key bits tie (fix_ties). O(count) a pass on the radix path, in
// parts on several threads for large sorts, each part with counts of its own.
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
    // Each part of the positions scatters its own items; a sequential sort has one part.
    int parts = std::min({parts_for(static_cast<std::size_t>(count)), hist_parts_, threads_});
    bool par = parts > 1;
    auto range = [&](int part, int& lo, int& hi) {
        lo = count / parts * part;
        hi = part + 1 == parts ? count : count / parts * (part + 1);
    };
    // Every digit counted once, for the passes to skip: the counts of a digit do not
    // change from pass to pass. The counts of digit d of part p are at (d * parts + p) *
    // radix, so that the base order's sort touches the first few only.
    auto counts = [&](int d, int part) { return hist + (static_cast<std::size_t>(d) * parts + part) * radix; };
    // Two digits that the top-digit-first sort may take: only the top one counted, which
    // is all that it needs; the low one is counted if it declines.
    const bool top_first = digits == 2 && (bits == 16 || bits == 4);
    auto count_one = [&](int d, const cell* src, int shift) {
        in_parts(parts, par, [&](int part) {
            int* h = counts(d, part);
            std::memset(h, 0, sizeof(int) * static_cast<std::size_t>(radix));
            int lo, hi;
            range(part, lo, hi);
            for (int i = lo; i < hi; ++i) ++h[(src[i].item >> shift) & digit];
        });
    };
    // Whether every item has the same top digit, where the passes' own counts are not.
    int same_top = -1;
    if (top_first) {
        count_one(1, buf[0], low + bits);
        cell* sorted = by_top_digit(buf[0], buf[1], count, low, parts, bits);
        if (sorted) return sorted;
        // The items crowd into a few digits: scattered by many parts at once, each part's
        // stores go to as many places, and more parts only slow the passes down.
        const int one = static_cast<int>((buf[0][0].item >> (low + bits)) & digit);
        int all = 0;
        for (int part = 0; part < parts; ++part) all += counts(1, part)[one];
        same_top = all == count;
        parts = std::min(parts, crowded_parts);
        par = parts > 1;
        count_one(0, buf[0], low);
    } else {
        in_parts(parts, par, [&](int part) {
            for (int d = 0; d < digits; ++d) std::memset(counts(d, part), 0, sizeof(int) * static_cast<std::size_t>(radix));
            const cell* it = buf[0];
            int lo, hi;
            range(part, lo, hi);
            // Sorts of two or three digits count them all at once: a loop over the digits
            // costs twice as much.
            int *h0 = counts(0, part), *h1 = digits > 1 ? counts(1, part) : h0, *h2 = digits > 2 ? counts(2, part) : h0;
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
                    for (int d = 0; d < digits; ++d) ++counts(d, part)[static_cast<int>((it[i].item >> (low + bits * d)) & digit)];
            }
        });
    }
    int from = 0;
    bool first_pass = true;
    for (int d = 0; d < digits; ++d) {
        const int shift = low + bits * d;
        int* h = counts(d, 0);
        // (The top digit of a crowded sort was counted for other parts: not read here.)
        bool same = same_top == 1;
        if (d != 1 || same_top < 0) {
            const int one = static_cast<int>((buf[from][0].item >> shift) & digit);
            int all = 0;
            for (int part = 0; part < parts; ++part) all += h[static_cast<std::size_t>(part) * radix + one];
            same = all == count;
        }
        if (same) continue;
        const cell* src = buf[from];
        cell* dst = buf[1 - from];
        // After a pass the parts of the positions hold other items: count them anew (and
        // the top digit of a crowded sort, counted for other parts).
        if ((par && !first_pass) || (d == 1 && same_top >= 0)) {
            in_parts(parts, true, [&](int part) {
                int* hp = h + static_cast<std::size_t>(part) * radix;
                std::memset(hp, 0, sizeof(int) * static_cast<std::size_t>(radix));
                int lo, hi;
                range(part, lo, hi);
                for (int i = lo; i < hi; ++i) ++hp[(src[i].item >> shift) & digit];
            });
        }
        first_pass = false;
        // Offsets: within a digit, the first part's items go before the second's, and so on.
        digit_offsets(h, radix, parts, [&](int k, auto&& f) { in_parts(k, true, f); });
        in_parts(parts, par, [&](int part) {
            int* hp = h + static_cast<std::size_t>(part) * radix;
            int lo, hi;
            range(part, lo, hi);
            for (int i = lo; i < hi; ++i) dst[hp[(src[i].item >> shift) & digit]++] = src[i];
        });
        from = 1 - from;
    }
    return buf[from];
}

// sort_items for two digits of 16 bits (or of 4, as the fuzz harness tunes the base
// order) once they are counted: see radix.hpp. The top digit's counts of the parts of
// the positions are at hist_ + parts * radix, one radix apart.
crossing_search::cell* crossing_search::by_top_digit(cell* src, cell* dst, int count, int low, int parts, int bits) {
    const int radix = 1 << bits;
    int* h = hist_.data() + static_cast<std::size_t>(parts) * radix;
    auto key = [](const cell& c) { return c.item; };
    auto run = [&](int k, auto&& f) { in_parts(k, true, f); };
    if (bits == 16) return top_digit_first<16>(src, dst, count, low, parts, h, key, run) ? dst : nullptr;
    return top_digit_first<4>(src, dst, count, low, parts, h, key, run) ? dst : nullptr;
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
