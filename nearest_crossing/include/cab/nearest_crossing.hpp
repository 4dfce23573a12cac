// The nearest-crossing search: for a query line u*x + v*y + w = 0, the distance to the
// nearest point where two lines of a line set cross. Crossings on lines parallel to the
// query are measured directly; for the others a 60-step bisection on the half-width of a
// strip around the query line tests whether the lines meet the strip's two edges in
// different orders. The answer is the double that nearest_crossing prints with "%.20lf".
//
// A line_set is built once and only read afterwards; a crossing_query holds all the
// scratch memory of one query at a time, so several queries, each with its own
// crossing_query, can run on one line_set from several threads.
//
// Limits: every coefficient a signed 32-bit integer. Answers are exact (the same bits as
// the plain search) while |u*b|, |v*a| and u*u + v*v stay within 2^31 - 1. The
// input contract: a query needs a line of the set that is not parallel to it, and no two
// parallel lines may lie so close that rounding orders them differently on the strip's
// two edges (one line written twice with proportional coefficients, or two distinct
// lines within a rounding of each other there); a query that breaks it gets
// errc::contract_broken with the failed condition in detail.
//
// Cost per query: O(n) to partition, one sort of the m lines not parallel to the query,
// then 61 strip tests of O(1) (a known pair proves them) to O(m), plus a sort of the
// lines whose order is close to a tie. Memory: 12 bytes a line in the set; 40 bytes a
// line reserved in each crossing_query and kept from one query to the next, of which a
// query touches 20 unless its tests come down to large groups of close keys.
#pragma once

#include <cstddef>
#include <cstdint>

#include <cab/array.hpp>
#include <cab/status.hpp>

namespace cab {

struct line {
    int a, b, c;  // a*x + b*y + c = 0
};

// Where an answer came from: a line of the set crossing a line parallel to the query,
// the final strip test of the bisection, or neither (the answer is 1e200 / |(u, v)|).
enum class crossing_source { none, parallel, strip };

// "none", "parallel" or "strip", as nearest_crossing --explain names them.
const char* source_name(crossing_source source);

// An answer with the crossing it measures: the two lines (indices into the set, from 0)
// and the point where they cross, as the search computed it. With none, the lines are -1
// and the point 0.
struct crossing_answer {
    double distance = 0;
    crossing_source source = crossing_source::none;
    int line1 = -1, line2 = -1;
    double x = 0, y = 0;
};

// One strip test of a query's bisection: the half-width it tested (delta), whether the
// lines met the strip's two edges in different orders, and the bounds after it. The
// first bisection_steps - 1 are the bisection's halvings, the last the final test at
// the upper bound, which leaves the bounds as they were.
struct bisection_step {
    double delta = 0;
    bool differ = false;
    double lo = 0, hi = 0;
};
constexpr int bisection_steps = 61;

class line_set {
public:
    // Copies n lines; out_of_memory when they do not fit.
    status assign(const line* lines, std::size_t n);
    // Takes the first n lines of an array that a reader has filled, without a copy.
    void adopt(array<line>&& lines, std::size_t n);

    std::size_t size() const { return n_; }
    const line* lines() const { return lines_.data(); }

private:
    array<line> lines_;
    std::size_t n_ = 0;
};

class crossing_query;
class team;  // helper threads (not installed)

namespace detail {
class crossing_search;  // the search's state and steps, in nearest_crossing/search/
struct tuning;          // the search's thresholds, for its tests (not installed)
status tune(crossing_query& q, const tuning& t);
// The query's passes run on crew's helpers from now on, in place of a team of its own;
// crew must outlive the query object, and be used by no other thread meanwhile.
status lend_team(crossing_query& q, team& crew);
}

class crossing_query {
public:
    // threads: how many threads one query may use; with 1 (the default) a query runs
    // on the caller's thread alone and starts none. With 2 or more, a query on many
    // lines splits its large passes into parts, one per 32,768 lines up to four times
    // that many (64 at most), run on that many threads, the caller's and helper threads that
    // the object keeps; a helper thread that cannot start is done without. The set must
    // outlive the query object: a temporary set is refused at compile time.
    explicit crossing_query(const line_set& set, int threads = 1) : set_(&set) { set_threads(threads); }
    crossing_query(const line_set&&, int = 1) = delete;
    crossing_query(const crossing_query&) = delete;
    crossing_query& operator=(const crossing_query&) = delete;
    crossing_query(crossing_query&& o) noexcept;
    crossing_query& operator=(crossing_query&& o) noexcept;
    ~crossing_query();

    void set_threads(int threads);

    // The number of lines in the set it answers on.
    std::size_t lines() const { return set_->size(); }

    // Makes room for queries on up to n lines, so that a program can give a query
    // object its memory ahead of the first query, while the line set is still being
    // read (neither touches a line). answer() makes the room it needs itself. Errors:
    // out_of_memory.
    status reserve(std::size_t n);
    // Has the system back share part of parts of that room at once (threads may take
    // different shares at the same time), so that the first query does not stop at a
    // page fault for each page of fresh memory.
    void populate(int part, int parts) const;
    // The same for the room that only some queries fill: a copy of the lines in the
    // order of the strip tests, for queries whose tests come down to passes over every
    // line (lines through few points, for one). Worth it for a lone query with threads
    // to spare: its threads otherwise wait at that copy while one of them has each fresh
    // huge page cleared.
    void populate_spare(int part, int parts) const;

    // The distance from the query line (u, v, w) to the nearest crossing, into distance.
    // Errors: contract_broken (detail: the condition; reason: what it means; pair: the
    // record numbers of the two lines when a pair breaks it), out_of_memory.
    status answer(int u, int v, int w, double& distance);
    // The same answer, and which crossing gave it. In the parallel part that is the
    // first line not parallel to the query (line1) with the line parallel to it (line2)
    // that, in index order, last came strictly nearer; in the strip part the pair where the final strip test's two
    // edge orders first differ, line1 from the plus edge. The strip's crossing is the
    // answer when it is strictly nearer than the parallel one. Errors: as answer().
    status explain(int u, int v, int w, crossing_answer& result);
    // explain(), and every strip test of the bisection into steps[0, bisection_steps),
    // for a caller that shows how the search closed in on the answer. A query refused
    // before the bisection leaves steps untouched; one whose final pair does not cross
    // (a broken contract) has them all. Costs what explain() costs.
    status trace(int u, int v, int w, crossing_answer& result, bisection_step* steps);

private:
    friend status detail::tune(crossing_query& q, const detail::tuning& t);
    friend status detail::lend_team(crossing_query& q, team& crew);

    // The search's state, made at the first reserve() or answer(); null before.
    status made();

    const line_set* set_;
    int threads_ = 1;
    detail::crossing_search* search_ = nullptr;
};

}  // namespace cab
