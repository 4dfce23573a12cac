// The memory of the search and its threads: the arrays a query on n lines needs (room,
// reserve), the pages backed ahead of the first query (populate), and when a pass is
// worth a second thread (split). Costs nothing per line but the system's own page faults.
#include "nearest_crossing/search/search.hpp"

namespace cab {
namespace detail {

bool crossing_search::split(std::size_t count) const { return threads_ > 1 && count >= split_from; }

// The arrays that every query on n lines needs from the start.
status crossing_search::room(std::size_t n) {
    if (n > static_cast<std::size_t>(std::numeric_limits<int>::max())) return fail(errc::out_of_memory);
    // Counts for two threads, of 16-bit digits only where a sort can be that large.
    const std::size_t radix = n >= static_cast<std::size_t>(wide_from) ? 1 << 16 : 1 << 11;
    if (!par_.reserve(n) || !cells_[0].reserve(n) || !cells_[1].reserve(n) ||
        !hist_.reserve(2 * max_digits * radix) || !lows_.reserve(2 * (n / block + 2)) ||
        !big_[0].reserve(2 * (n / group_max + 2)) || !big_[1].reserve(2 * (n / group_max + 2)))
        return fail(errc::out_of_memory);
    return {};
}

status crossing_search::reserve(std::size_t n) {
    status s = room(n);
    if (!s.ok()) return s;
    if (!line_.reserve(n) || !spare_[0].reserve(spare_cells(n)) || !spare_[1].reserve(n)) return fail(errc::out_of_memory);
    return {};
}

void crossing_search::populate(int part, int parts) const {
    // Every array that a query on many lines fills; the parallel lines are usually few,
    // and the spare buffers are rarely touched, and then only in part.
    auto share = [&](const auto& a) {
        std::size_t n = a.size();
        a.populate(n / parts * part, part + 1 == parts ? n : n / parts * (part + 1));
    };
    share(cells_[0]);
    share(cells_[1]);
    share(line_);
    // The base order's sort counts two digits on each thread.
    if (part == 0) hist_.populate(0, 4 * (std::size_t(1) << 16));
}

}  // namespace detail
}  // namespace cab
