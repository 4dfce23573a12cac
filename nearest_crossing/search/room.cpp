// The memory of the search and its threads: the arrays a query on n lines needs (room,
// reserve), the pages backed ahead of the first query (populate), and when a pass is
// worth a second thread (split). Costs nothing per line but the system's own page faults.
#include "nearest_crossing/search/search.hpp"

namespace cab {
namespace detail {

bool crossing_search::split(std::size_t count) const { return threads_ > 1 && count >= tune_.split_from; }

// How many parts a pass over count lines takes: one per part_lines of them, within 2 and
// four times the threads, once the pass is worth splitting at all. More parts than
// threads even out the threads' shares where some lose their processor to other work for
// a while, or find their lines slower: each thread takes the next part that no other has
// begun. (With twice the threads, a million lines through one point took 5 % longer on
// eight threads: the last part of a pass held up the rest.) The answers do not depend
// on it.
int crossing_search::parts_for(std::size_t count) const {
    if (!split(count)) return 1;
    const std::size_t p = count / tune_.part_lines;
    const int most = std::min(4 * threads_, max_parts);
    return p < 2 ? 2 : p < static_cast<std::size_t>(most) ? static_cast<int>(p) : most;
}

tuning tuning::bounded() const {
    tuning t = *this;
    auto within = [](int x, int lo, int hi) { return x < lo ? lo : x > hi ? hi : x; };
    t.small_max = within(t.small_max, 0, small_cap);
    t.sorted_below = std::max(t.sorted_below, 1);
    t.group_max = within(t.group_max, 1, group_cap);
    t.few_run = within(t.few_run, 1, few_cap);
    // The runs that gather sorts on the stack, on several threads at once, sort by comparison.
    t.radix_from = std::max(t.radix_from, t.group_max + 1);
    t.wide_from = std::max(t.wide_from, 1);
    t.narrow_bits = within(t.narrow_bits, 1, 11);
    t.wide_bits = within(t.wide_bits, 1, 16);
    t.base_bits = within(t.base_bits, 8, 32);
    t.ordered_from = std::max(t.ordered_from, 1);
    t.dense_share = std::max(t.dense_share, 1);
    t.busy_share = std::max(t.busy_share, 1);
    // A part of a pass on several threads never asks for threads itself: the groups that
    // the parts test at once, and the runs that they sort, have at most group_max lines.
    t.split_from = std::max<std::size_t>(t.split_from, static_cast<std::size_t>(t.group_max) + 1);
    t.part_lines = std::max<std::size_t>(t.part_lines, 1);
    return t;
}

// Every per-query fact that the strip tests learn, forgotten: nothing a query proves holds
// for the next one, which has other edges, another base order, perhaps another set.
void crossing_search::start_query() {
    ordered_ok_ = false;
    dense_ = dense_failed_ = busy_ = false;
    exact_reads_ = 0;
    cand_count_ = 0;
    wit1_ = wit2_ = -1;
    wit_delta_ = span();
    calm_ = span();
    calm_tried_ = false;
    calm_delta_ = -1;
    line1_ = line2_ = -1;
}

// The arrays that every query on n lines needs from the start; once they are there for
// n, the next query on n lines (many cheap queries, one set) finds them at once, until
// the tuning or the threads change.
status crossing_search::room(std::size_t n) {
    if (n == room_for_) return {};
    // A reserve that fails drops what the array held.
    room_for_ = static_cast<std::size_t>(-1);
    if (n > static_cast<std::size_t>(std::numeric_limits<int>::max())) return fail(errc::out_of_memory);
    // Counts for each part of a sort (two at least): max_digits digits of 16 bits only
    // where a sort can be that large, else of 11; more digits where they are narrower
    // (tuning.hpp). Where the counts for many parts find no memory, sorts take fewer.
    const int narrow = tune_.narrow_bits;
    const int wide = n >= static_cast<std::size_t>(tune_.wide_from) ? tune_.wide_bits : narrow;
    auto counts = [](int bits) {
        return static_cast<std::size_t>(std::max(max_digits, (64 + bits - 1) / bits)) << bits;
    };
    const std::size_t hist = std::max(counts(narrow), counts(wide));
    hist_parts_ = std::max(2, std::min(parts_for(n), threads_));
    while (hist_parts_ > 2 && !hist_.reserve(hist * static_cast<std::size_t>(hist_parts_))) hist_parts_ = 2;
    // Each large group has more than group_max lines: two entries each; gather's parts
    // take theirs from one array, each from its own offset.
    const std::size_t groups = 2 * (n / static_cast<std::size_t>(tune_.group_max) + 2);
    if (!par_.reserve(n) || !cells_[0].reserve(n) || !cells_[1].reserve(n) || !hist_.reserve(2 * hist) ||
        !lows_.reserve(2 * (n / block + 2)) || !big_[0].reserve(groups + 2 * max_parts) || !big_[1].reserve(groups))
        return fail(errc::out_of_memory);
    room_for_ = n;
    return {};
}

status crossing_search::reserve(std::size_t n) {
    status s = room(n);
    if (!s.ok()) return s;
    if (!line_.reserve(n) || !spare_[0].reserve(spare_cells(n)) || !spare_[1].reserve(n)) return fail(errc::out_of_memory);
    return {};
}

namespace {

// Part part of parts of array a backed.
template <class A>
void share(const A& a, int part, int parts) {
    const std::size_t n = a.size(), k = static_cast<std::size_t>(part), p = static_cast<std::size_t>(parts);
    a.populate(n / p * k, k + 1 == p ? n : n / p * (k + 1));
}

}  // namespace

void crossing_search::populate(int part, int parts) const {
    // Every array that a query on many lines fills; the parallel lines are usually few,
    // and the spare buffers are rarely touched (populate_spare), and then only in part.
    auto share = [&](const auto& a) { detail::share(a, part, parts); };
    share(cells_[0]);
    share(cells_[1]);
    share(line_);
    // The base order's sort counts its top digit in each of its parts.
    const std::size_t counts = static_cast<std::size_t>(hist_parts_) << 16;
    if (part == 0) hist_.populate(counts, 2 * counts);
}

// The first spare buffer: order_lines copies the lines into it, in base order.
void crossing_search::populate_spare(int part, int parts) const { share(spare_[0], part, parts); }

}  // namespace detail
}  // namespace cab
