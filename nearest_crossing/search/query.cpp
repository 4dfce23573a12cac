// The public objects of the search: line_set, which holds the lines, and crossing_query,
// which makes a crossing_search at first use and hands every call to it. No arithmetic
// here; the cost is one allocation per query object.
#include "nearest_crossing/search/search.hpp"

namespace cab {

using detail::crossing_search;

status line_set::assign(const line* lines, std::size_t n) {
    n_ = 0;
    if (!lines_.reserve(n)) return fail(errc::out_of_memory);
    std::copy(lines, lines + n, lines_.data());
    n_ = n;
    return {};
}

void line_set::adopt(array<line>&& lines, std::size_t n) {
    lines_ = std::move(lines);
    n_ = n < lines_.size() ? n : lines_.size();
}

// ---- crossing_query: the calls, on a search state made at first use ----

crossing_query::crossing_query(crossing_query&& o) noexcept
    : set_(o.set_), threads_(o.threads_), search_(std::exchange(o.search_, nullptr)) {}

crossing_query& crossing_query::operator=(crossing_query&& o) noexcept {
    std::swap(set_, o.set_);
    std::swap(threads_, o.threads_);
    std::swap(search_, o.search_);
    return *this;
}

crossing_query::~crossing_query() {
    if (!search_) return;
    search_->~crossing_search();
    detail::release_block(search_);
}

void crossing_query::set_threads(int threads) {
    threads = threads > 1 ? threads : 1;
    // The runner sets the count before every query: unchanged, nothing is stored, so that
    // neighbouring query objects of other threads keep their cache lines.
    if (threads == threads_) return;
    threads_ = threads;
    if (search_) search_->set_threads(threads_);
}

// Allocated through the library's one allocator, so that exhausted memory is a status.
status crossing_query::made() {
    if (search_) return {};
    void* p = detail::allocate_block(sizeof(crossing_search));
    if (!p) return fail(errc::out_of_memory);
    search_ = new (p) crossing_search(*set_, threads_);
    return {};
}

status crossing_query::reserve(std::size_t n) {
    status s = made();
    return s.ok() ? search_->reserve(n) : s;
}

void crossing_query::populate(int part, int parts) const {
    if (search_) search_->populate(part, parts);
}

void crossing_query::populate_spare(int part, int parts) const {
    if (search_) search_->populate_spare(part, parts);
}

status crossing_query::answer(int u, int v, int w, double& distance) {
    status s = made();
    return s.ok() ? search_->answer(u, v, w, distance) : s;
}

status crossing_query::explain(int u, int v, int w, crossing_answer& result) {
    status s = made();
    return s.ok() ? search_->explain(u, v, w, result) : s;
}

status crossing_query::trace(int u, int v, int w, crossing_answer& result, bisection_step* steps) {
    status s = made();
    return s.ok() ? search_->trace(u, v, w, result, steps) : s;
}

namespace detail {

status tune(crossing_query& q, const tuning& t) {
    status s = q.made();
    if (s.ok()) q.search_->set_tuning(t);
    return s;
}

status lend_team(crossing_query& q, team& crew) {
    status s = q.made();
    if (s.ok()) q.search_->lend(crew);
    return s;
}

}  // namespace detail

const char* source_name(crossing_source source) {
    switch (source) {
        case crossing_source::parallel: return "parallel";
        case crossing_source::strip: return "strip";
        default: return "none";
    }
}
}  // namespace cab
