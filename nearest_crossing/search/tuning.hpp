// The sizes at which the search changes its method: today's thresholds as defaults, so
// that the tests and the fuzz harnesses can make them small and reach every path of the
// search with a dozen lines. Not installed; a query takes its tuning from tune(), else
// the defaults. No threshold changes an answer, only the way to it.
#pragma once

#include <cstddef>

#include <cab/status.hpp>

namespace cab {

class crossing_query;

namespace detail {

// The stack arrays of the exact tests of a group and of the runs' sorts hold this many.
constexpr int group_cap = 256;
constexpr int few_cap = 16;
// The most lines that the search of small sets holds on the stack.
constexpr int small_cap = 64;

struct tuning {
    // Sets of at most this many lines take the search of small sets (small.cpp): the
    // partition, base order and candidates in one pass on the stack. At most small_cap;
    // 0: none. (On one core, 200,000 queries on 8 to 64 random lines took 0.64 to 0.85
    // times as long as without it, the least gain at 64 lines, where its order's m^2
    // comparisons catch up.)
    int small_max = small_cap;
    // A group of fewer lines than this is sorted by insertion without first trying the
    // base order.
    int sorted_below = 24;
    // A group of close keys at most this large is sorted on the stack, and tested at once
    // by the thread that finds it; a larger one in the item buffers, with every thread.
    // At most group_cap.
    int group_max = group_cap;
    // A run of at most this many lines with equal key bits in the base order's sort is put
    // in order by insertion. At most few_cap.
    int few_run = few_cap;
    // Sets of fewer lines keep their double forms from the partition; sorts of fewer
    // items sort by comparison, larger ones by radix over the items' key bits. Above
    // group_max: several threads may sort runs on the stack at once, and only by comparison.
    int radix_from = 1024;
    // Radix sorts of this many items and more take wide_bits a pass (at most 16), smaller
    // ones narrow_bits (at most 11: the count arrays hold six digits of 11 bits a thread).
    // Two digits of 16 bits, or of 4, are sorted top digit first (radix.hpp).
    int wide_from = 1 << 18;
    int wide_bits = 16;
    int narrow_bits = 11;
    // The key bits that the base order is sorted on (8 to 32): two passes of 16 bits.
    int base_bits = 32;
    // The exact tests pass over all the lines in base order, reading a copy of them in
    // that order, once a strip test has taken an m / dense_share of them into its
    // groups, on sets of at least this many lines (smaller ones stay in the cache
    // anyway); find_calm looks at each side of the query line apart from this many on.
    int ordered_from = 1 << 16;
    // With several threads, the parts of a pass run one after the other on the caller's
    // thread: the same steps, with no thread to hand them to (the fuzz harnesses'
    // choice: starting and waking a thread costs more than all the rest of a small input).
    bool serial_parts = false;
    // The next strip test passes over all the lines in base order (on sets of ordered_from
    // lines and more) when the last one's exact tests read an m / dense_share of them;
    // its walk takes both threads when the last walk's groups held an m / busy_share.
    int dense_share = 16;
    int busy_share = 32;
    // A helper thread pays off from this many lines on. Above group_max: the parts of a
    // pass on several threads test groups and sort runs of up to group_max lines, each on
    // its own thread.
    std::size_t split_from = 200000;
    // From split_from on, a pass takes a part per this many lines, two at least and at
    // most four times the threads.
    std::size_t part_lines = 32768;

    // The same thresholds within their bounds: the caps above, every one at least 1, and
    // radix_from and split_from above group_max.
    tuning bounded() const;
};

// Gives the search of q the tuning t, bounded, for its next queries. Errors: out_of_memory
// (the search is made here if q has none yet).
status tune(crossing_query& q, const tuning& t);

}  // namespace detail
}  // namespace cab
